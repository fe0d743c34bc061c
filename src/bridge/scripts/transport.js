// Carries invoke messages to the shell. The custom protocol is tried first because it moves
// bytes without JSON; once it fails in a document (blocked scheme, content-security policy,
// mixed content) the document uses the native message channel for good.
;(function () {
  // The invoke key is held only in this closure: no global object leads to it, and no page-visible
  // object or function ever receives it (see the two senders below).
  const __SHELL_INVOKE_KEY__ = __TEMPLATE_invoke_key__
  // The encoder below uses this JSON, taken before any page script could replace the global one.
  const JSON = Object.freeze({ stringify: window.JSON.stringify })
  const processIpcMessage = __RAW_process_ipc_message_fn__
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__
  // Taken now, before any page script runs, so that a page replacing window.fetch never sees the key.
  const fetch = window.fetch
  const Headers = window.Headers
  const createObject = Object.create
  const ownHeaders = ['content-type', 'shell-callback', 'shell-error', 'shell-invoke-key']
  const customProtocolIpcUsable = osName !== 'android'
  let customProtocolIpcFailed = false

  function runCallback(id, value) {
    window.__SHELL_INTERNALS__.runCallback(id, value)
  }

  // The reply's body as its content type says: JSON, text, or else bytes.
  function readBody(response) {
    switch ((response.headers.get('content-type') || '').split(',')[0]) {
      case 'application/json':
        return response.json()
      case 'text/plain':
        return response.text()
      default:
        return response.arrayBuffer()
    }
  }

  function sendByCustomProtocol(message) {
    const { cmd, callback, error, payload, options } = message
    const { contentType, data } = processIpcMessage(payload)
    // fetch would send a plain array as its text ("1,2,3"); the shell expects its bytes.
    const body = Array.isArray(data) ? new Uint8Array(data) : data
    // The request is described by objects without a prototype and a plain record of headers:
    // fetch then reads only their own members and calls no method a page could have replaced,
    // so the key goes to the engine and nowhere else. The caller's headers are read before the
    // key is added, overridden where their names are the bridge's own.
    const headers = createObject(null)
    if (options && options.headers) {
      for (const [name, value] of new Headers(options.headers)) {
        if (!ownHeaders.includes(name)) headers[name] = value
      }
    }
    headers['Content-Type'] = contentType
    headers['Shell-Callback'] = callback
    headers['Shell-Error'] = error
    headers['Shell-Invoke-Key'] = __SHELL_INVOKE_KEY__
    const init = createObject(null)
    init.method = 'POST'
    init.body = body
    init.headers = headers
    const url = window.__SHELL_INTERNALS__.convertFileSrc(cmd, 'ipc')
    // A failed fetch or body read sends the message again over the message transport; an
    // exception thrown by a page callback is not a transport failure and must not send the
    // command a second time, hence the two arms of the last step.
    const failed = (e) => {
      console.warn('IPC custom protocol failed, the shell will now use the postMessage interface instead', e)
      customProtocolIpcFailed = true
      sendIpcMessage(message)
    }
    fetch(url, init).then((response) => {
      const id = response.headers.get('Shell-Response') === 'ok' ? callback : error
      readBody(response).then((value) => runCallback(id, value), failed)
    }, failed)
  }

  // The key joins the message's text after encoding, so that nothing the encoder hands to page
  // code (replacers, conversions, patched globals) ever holds it. Z85 has no quote or backslash,
  // so the key is its own JSON string between quotes.
  function sendByMessage(message) {
    const { cmd, callback, error, payload, options } = message
    const { data } = processIpcMessage({
      cmd,
      callback,
      error,
      options: { ...options, customProtocolIpcBlocked: customProtocolIpcFailed },
      payload
    })
    if (typeof data !== 'string' || data[data.length - 1] !== '}') return
    const separator = data === '{}' ? '' : ','
    window.ipc.postMessage(
      data.substring(0, data.length - 1) + separator + '"__SHELL_INVOKE_KEY__":"' + __SHELL_INVOKE_KEY__ + '"}'
    )
  }

  function sendIpcMessage(message) {
    if (
      !customProtocolIpcFailed &&
      (customProtocolIpcUsable || message.cmd === fetchChannelDataCommand)
    ) {
      sendByCustomProtocol(message)
    } else {
      sendByMessage(message)
    }
  }

  Object.defineProperty(window.__SHELL_INTERNALS__, 'postMessage', { value: sendIpcMessage })
})()
