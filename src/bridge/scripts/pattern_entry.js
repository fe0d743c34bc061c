// The single entry through which invoke hands messages to the transport. Only the "brownfield"
// pattern exists: messages go to the transport unchanged.
;(function () {
  // The bridge object can be neither replaced nor removed: it is read once, not at every call.
  const internals = window.__SHELL_INTERNALS__
  const pattern = internals.__SHELL_PATTERN__.pattern

  function ipc(message) {
    if (pattern === 'brownfield') {
      internals.postMessage(message)
    }
  }

  Object.defineProperty(internals, 'ipc', { value: Object.freeze(ipc) })
})()
