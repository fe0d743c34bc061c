// Entry the shell's event scripts call: hands one event to the page listeners named by `ids`.
// Ids of listeners the page has dropped are skipped.
;(function () {
  function deliver(eventData, ids) {
    const store = window.__internal_unstable_listeners_object_id__
    const listeners = store && store[eventData.event]
    if (!listeners) {
      return
    }
    for (const id of ids) {
      const listener = listeners[id]
      if (listener) {
        eventData.id = id
        window.__SHELL_INTERNALS__.runCallback(listener.handlerId, eventData)
      }
    }
  }

  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', { value: deliver })
})()
