// The page-facing half of the bridge: callback table, invoke and resource addresses.
;(function () {
  const osName = __TEMPLATE_os_name__
  const protocolScheme = __TEMPLATE_protocol_scheme__
  const internals = window.__SHELL_INTERNALS__

  // Engines that cannot serve custom schemes directly (WebView2) reach them under
  // <scheme>://<protocol>.localhost; the others use the protocol itself as the scheme.
  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath)
    return osName === 'windows' || osName === 'android'
      ? `${protocolScheme}://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`
  }

  const callbacks = new Map()

  // Ids are random so that a page cannot guess another document's pending callbacks; clashes
  // are unlikely enough not to be checked. They are drawn a batch at a time: every call takes two.
  const randomIds = new Uint32Array(256)
  let nextRandomId = randomIds.length
  function newCallbackId() {
    if (nextRandomId === randomIds.length) {
      window.crypto.getRandomValues(randomIds)
      nextRandomId = 0
    }
    return randomIds[nextRandomId++]
  }

  function transformCallback(callback, once = false) {
    const id = newCallbackId()
    callbacks.set(id, (data) => {
      if (once) {
        unregisterCallback(id)
      }
      return callback && callback(data)
    })
    return id
  }

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id)
    if (callback) {
      callback(data)
    } else {
      // A reply addressed to a document that has since been reloaded lands here.
      console.warn(
        `[SHELL] Couldn't find callback id ${id}. This might happen when the app is reloaded while the shell is running an asynchronous operation.`
      )
    }
  }

  // The shell's reply scripts call this with [id, value]: one JSON argument, which the engine
  // reads without compiling the script.
  function runReply(reply) {
    runCallback(reply[0], reply[1])
  }

  // Calls made before the transport is installed wait here; the script order installs it
  // first, so this only matters for pages that run the bridge in an unusual order.
  const pendingActions = []
  let pendingTimer = null

  function whenIpcReady(action) {
    if (internals.ipc) {
      action()
      return
    }
    pendingActions.push(action)
    if (pendingTimer === null) {
      pendingTimer = setInterval(() => {
        if (!internals.ipc) {
          return
        }
        clearInterval(pendingTimer)
        pendingTimer = null
        for (const pending of pendingActions.splice(0)) {
          pending()
        }
      }, 50)
    }
  }

  // The two callbacks of a call share one settle step that removes both, so that a call costs
  // one promise, two table entries and nothing more on its way out and back.
  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      const callback = newCallbackId()
      const error = newCallbackId()
      const settle = (done) => (value) => {
        callbacks.delete(callback)
        callbacks.delete(error)
        done(value)
      }
      callbacks.set(callback, settle(resolve))
      callbacks.set(error, settle(reject))
      const message = { cmd, callback, error, payload, options }
      if (internals.ipc) {
        internals.ipc(message)
      } else {
        whenIpcReady(() => internals.ipc(message))
      }
    })
  }

  for (const [name, value] of Object.entries({
    convertFileSrc,
    transformCallback,
    unregisterCallback,
    runCallback,
    runReply,
    callbacks,
    invoke
  })) {
    Object.defineProperty(internals, name, { value })
  }
})()
