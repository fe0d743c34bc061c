// The shell's end of the native message channel. It runs in a script world of its own in the
// top-level document only; the message handler exists in that world alone, so neither the page's
// scripts nor any frame can post to the shell except through window.ipc of the top document.
(() => {
  const handler = window.webkit.messageHandlers.velquorNativeMessage
  window.addEventListener('velquor-native-message', (event) => {
    if (event.target === window && typeof event.detail === 'string') handler.postMessage(event.detail)
  }, true)
})()
