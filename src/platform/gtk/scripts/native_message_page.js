// The page's end of the native message channel, in the top-level document only. The string goes
// to the shell's own script world of this same document by an event on this window: a frame of
// another origin cannot dispatch events on it, so nothing but this document reaches the shell.
// The originals are taken now, before any page script could replace them: dispatchEvent already
// bound to Function.prototype.call, so that a page replacing call, apply or bind afterwards is never
// handed the event (and the invoke key in it); the event's options are all its own members, so no
// getter a page puts on Object.prototype is asked for them.
(() => {
  const dispatch = Function.prototype.call.bind(EventTarget.prototype.dispatchEvent)
  const MessageEvent = CustomEvent
  const toString = String
  const target = window
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: (s) => {
        const init = { bubbles: false, cancelable: false, composed: false, detail: toString(s) }
        dispatch(target, new MessageEvent('velquor-native-message', init))
      }
    })
  })
})()
