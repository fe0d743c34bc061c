// The native message channel of WebView2, under the name the transport script uses. Frozen and
// not writable so that a page cannot put itself between the bridge and the shell; the engine's
// postMessage is taken now, before a page script could replace it and read what passes.
;(function () {
  const webview = window.chrome.webview
  const post = webview.postMessage
  const call = Function.prototype.call.bind(post)
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: (s) => call(webview, s)
    })
  })
})()
