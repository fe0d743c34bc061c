// The native message channel of WebView2, under the name the transport script uses. Frozen and
// not writable so that a page cannot put itself between the bridge and the shell; the engine's
// postMessage is taken now, before a page script could replace it and read what passes.
// Handing a string to the shell costs the window's loop time in proportion to its length, so a
// longer message is refused here, where it costs nothing (the shell refuses it too, unread); the
// longest real message, a call's JSON payload, is far shorter.
;(function () {
  const webview = window.chrome.webview
  const post = webview.postMessage
  const call = Function.prototype.call.bind(post)
  const report = Function.prototype.call.bind(console.error, console)
  const toString = String
  const longest = __TEMPLATE_longest_message__
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: (s) => {
        const text = toString(s)
        if (text.length > longest) {
          report(`message longer than ${longest} characters`)
          return
        }
        call(webview, text)
      }
    })
  })
})()
