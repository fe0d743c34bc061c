// Publishes the active bridge pattern. Deep-frozen so that no page script can switch it.
;(function () {
  function deepFreeze(object) {
    for (const name of Object.getOwnPropertyNames(object)) {
      const value = object[name]
      if (value !== null && (typeof value === 'object' || typeof value === 'function')) {
        deepFreeze(value)
      }
    }
    return Object.freeze(object)
  }

  Object.defineProperty(window.__SHELL_INTERNALS__, '__SHELL_PATTERN__', {
    value: deepFreeze({ pattern: __TEMPLATE_pattern__ })
  })
})()
