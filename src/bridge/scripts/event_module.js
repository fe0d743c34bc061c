// Lets page code drop its own listener callback; the shell forgets the listener through the
// `unlisten` command.
Object.defineProperty(window, '__SHELL_EVENT_PLUGIN_INTERNALS__', {
  value: {
    unregisterListener(event, eventId) {
      const store = window.__internal_unstable_listeners_object_id__ || Object.create(null)
      const listeners = store[event]
      const listener = listeners && listeners[eventId]
      if (listener) {
        window.__SHELL_INTERNALS__.unregisterCallback(listener.handlerId)
      }
    }
  }
})
