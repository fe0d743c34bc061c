// The shell's end of the native message channel. It runs in a script world of its own in the
// top-level document only; the message handler exists in that world alone, so neither the page's
// scripts nor any frame can post to the shell except through window.ipc of the top document.
// Each message goes with the address of the document that posted it, read here where the page
// cannot change it: while a navigation is under way the web view already names the next
// document, but the one still running is the one that speaks. The two go as one string, the
// address first and a line break after it (an address never holds one): the engine hands a
// string over in half the time of an array. This listener is the first on the
// window and keeps the message to itself, so page listeners never see what it carries.
// Handing a string to the shell costs the window's loop time in proportion to its length (about
// 60 ms per MB on a busy machine), so a longer message is refused here, where it costs nothing;
// the longest real message, a call's JSON payload, is far shorter.
(() => {
  const handler = window.webkit.messageHandlers.velquorNativeMessage
  const longest = __TEMPLATE_longest_message__
  const self = window
  window.addEventListener('velquor-native-message', (event) => {
    event.stopImmediatePropagation()
    if (event.target !== self) return
    // Read once: detail is the engine's getter, not a plain member.
    const detail = event.detail
    if (typeof detail !== 'string') return
    if (detail.length > longest) {
      console.error(`message longer than ${longest} characters`)
      return
    }
    handler.postMessage(document.location.href + '\n' + detail)
  }, true)
})()
