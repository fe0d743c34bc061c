// The single entry through which invoke hands messages to the transport. Only the "brownfield"
// pattern exists: messages go to the transport unchanged.
;(function () {
  const pattern = window.__SHELL_INTERNALS__.__SHELL_PATTERN__.pattern

  function ipc(message) {
    if (pattern === 'brownfield') {
      window.__SHELL_INTERNALS__.postMessage(message)
    }
  }

  Object.defineProperty(window.__SHELL_INTERNALS__, 'ipc', { value: Object.freeze(ipc) })
})()
