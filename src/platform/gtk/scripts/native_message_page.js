// The page's end of the native message channel, in the top-level document only. The string goes
// to the shell's own script world of this same document by an event on this window: a frame of
// another origin cannot dispatch events on it, so nothing but this document reaches the shell.
// The originals are taken now, before any page script could replace them.
(() => {
  const dispatch = EventTarget.prototype.dispatchEvent
  const MessageEvent = CustomEvent
  const target = window
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: (s) => {
        dispatch.call(target, new MessageEvent('velquor-native-message', { detail: String(s) }))
      }
    })
  })
})()
