// The native message channel of WebView2, under the name the transport script uses. Frozen and
// not writable so that a page cannot put itself between the bridge and the shell.
Object.defineProperty(window, 'ipc', {
  value: Object.freeze({
    postMessage: (s) => window.chrome.webview.postMessage(s)
  })
})
