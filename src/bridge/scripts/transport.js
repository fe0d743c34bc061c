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
  const encodesAsEmptyObject = processIpcMessage.encodesAsEmptyObject
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__
  // Taken now, before any page script runs, so that a page replacing window.fetch never sees the key.
  const fetch = window.fetch
  const Headers = window.Headers
  const createObject = Object.create
  // Neither replaceable nor removable (the presence script defines it so): read once, not through
  // the window at every call.
  const internals = window.__SHELL_INTERNALS__
  const ownHeaders = ['content-type', 'shell-callback', 'shell-error', 'shell-invoke-key']
  const customProtocolIpcUsable = osName !== 'android'
  let customProtocolIpcFailed = false

  function runCallback(id, value) {
    internals.runCallback(id, value)
  }

  // The reply's body as its content type says (up to its first comma): JSON, text, or else bytes.
  function readBody(response, headers) {
    const type = headers.get('content-type') || ''
    const comma = type.indexOf(',')
    switch (comma < 0 ? type : type.substring(0, comma)) {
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
    const url = internals.convertFileSrc(cmd, 'ipc')
    // A failed fetch or body read sends the message again over the message transport; an
    // exception thrown by a page callback is not a transport failure and must not send the
    // command a second time, hence the two arms of the last step.
    const failed = (e) => {
      console.warn('IPC custom protocol failed, the shell will now use the postMessage interface instead', e)
      customProtocolIpcFailed = true
      sendIpcMessage(message)
    }
    fetch(url, init).then((response) => {
      const headers = response.headers
      const id = headers.get('Shell-Response') === 'ok' ? callback : error
      readBody(response, headers).then((value) => runCallback(id, value), failed)
    }, failed)
  }

  // The key joins the message's text after encoding, so that nothing the encoder hands to page
  // code (replacers, conversions, patched globals) ever holds it. Z85 has no quote or backslash,
  // so the key is its own JSON string between quotes.
  function sendByMessage(message) {
    const { cmd, callback, error, payload, options } = message
    // The message's text up to where the key joins it: without the closing brace, with a comma
    // after the last member.
    let opening
    if (
      options == null && typeof cmd === 'string' && isFiniteNumber(callback) && isFiniteNumber(error) &&
      encodesAsEmptyObject(payload)
    ) {
      opening = emptyCallOpening(cmd, callback, error)
    } else {
      const { data } = processIpcMessage({
        cmd,
        callback,
        error,
        options: { ...options, customProtocolIpcBlocked: customProtocolIpcFailed },
        payload
      })
      if (typeof data !== 'string' || data[data.length - 1] !== '}') return
      opening = data === '{}' ? '{' : data.substring(0, data.length - 1) + ','
    }
    window.ipc.postMessage(opening + '"__SHELL_INVOKE_KEY__":"' + __SHELL_INVOKE_KEY__ + '"}')
  }

  function isFiniteNumber(value) {
    return typeof value === 'number' && value - value === 0
  }

  // The encoder's text of a call without arguments or options, written here (up to the key, see
  // sendByMessage): its members are a string, two numbers (whose JSON text is their ordinary one),
  // a boolean and an empty object, none of which the encoder's replacer changes, and no object in
  // it has a JSON form of its own, as encodesAsEmptyObject found of Object.prototype. The engine
  // encodes anything with a replacer the slow way, and the text is made in one piece.
  function emptyCallOpening(cmd, callback, error) {
    return (
      '{"cmd":' + JSON.stringify(cmd) + ',"callback":' + callback + ',"error":' + error +
      ',"options":{"customProtocolIpcBlocked":' + customProtocolIpcFailed + '},"payload":{},'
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
