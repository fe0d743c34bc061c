// Carries invoke messages to the shell. The custom protocol is tried first because it moves
// bytes without JSON; once it fails in a document (blocked scheme, content-security policy,
// mixed content) the document uses the native message channel for good.
;(function () {
  // The invoke key is held only in this closure: no global object leads to it.
  const __SHELL_INVOKE_KEY__ = __TEMPLATE_invoke_key__
  const processIpcMessage = __RAW_process_ipc_message_fn__
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__
  // Taken now, before any page script runs, so that a page replacing window.fetch never sees the key.
  const fetch = window.fetch
  const Headers = window.Headers
  const customProtocolIpcUsable = osName !== 'android'
  let customProtocolIpcFailed = false

  function runCallback(id, value) {
    window.__SHELL_INTERNALS__.runCallback(id, value)
  }

  function readReply(response, callback, error) {
    const id = response.headers.get('Shell-Response') === 'ok' ? callback : error
    const contentType = (response.headers.get('content-type') || '').split(',')[0]
    let body
    switch (contentType) {
      case 'application/json':
        body = response.json()
        break
      case 'text/plain':
        body = response.text()
        break
      default:
        body = response.arrayBuffer()
        break
    }
    return body.then((value) => [id, value])
  }

  function sendByCustomProtocol(message) {
    const { cmd, callback, error, payload, options } = message
    const { contentType, data } = processIpcMessage(payload)
    // fetch would send a plain array as its text ("1,2,3"); the shell expects its bytes.
    const body = Array.isArray(data) ? new Uint8Array(data) : data
    const headers = new Headers((options && options.headers) || {})
    headers.set('Content-Type', contentType)
    headers.set('Shell-Callback', callback)
    headers.set('Shell-Error', error)
    headers.set('Shell-Invoke-Key', __SHELL_INVOKE_KEY__)
    const url = window.__SHELL_INTERNALS__.convertFileSrc(cmd, 'ipc')
    fetch(url, { method: 'POST', body, headers })
      .then((response) => readReply(response, callback, error))
      // Two-armed on purpose: an exception thrown by a page callback must not count as a
      // transport failure and send the command a second time.
      .then(
        ([id, value]) => runCallback(id, value),
        (e) => {
          console.warn(
            'IPC custom protocol failed, the shell will now use the postMessage interface instead',
            e
          )
          customProtocolIpcFailed = true
          sendIpcMessage(message)
        }
      )
  }

  function sendByMessage(message) {
    const { cmd, callback, error, payload, options } = message
    const { data } = processIpcMessage({
      cmd,
      callback,
      error,
      options: { ...options, customProtocolIpcBlocked: customProtocolIpcFailed },
      payload,
      __SHELL_INVOKE_KEY__
    })
    window.ipc.postMessage(data)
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
