// Turns an invoke payload into a request body. Binary values travel unchanged so that the custom
// protocol can send their bytes without JSON; everything else becomes JSON text, with the page
// types that JSON.stringify cannot express on its own converted first.
(() => {
  // Taken when the bridge is installed, before any page script could replace them.
  const getPrototypeOf = Object.getPrototypeOf
  const ownKeys = Reflect.ownKeys
  const objectPrototype = Object.prototype

  // Whether the encoder's text of value is '{}' because it is an ordinary object without members:
  // unless the page gave objects a JSON or bridge form of their own (toJSON, __SHELL_TO_IPC_KEY__
  // on Object.prototype), which the encoder applies then. A call without arguments sends such an
  // object, and with a replacer the engine encodes even an empty object the slow way, a
  // noticeable part of such a call's time in the page.
  function encodesAsEmptyObject(value) {
    return (
      typeof value === 'object' && value !== null && getPrototypeOf(value) === objectPrototype &&
      ownKeys(value).length === 0 && !('toJSON' in value) && !('__SHELL_TO_IPC_KEY__' in value)
    )
  }

  function processIpcMessage(message) {
    if (message instanceof ArrayBuffer || ArrayBuffer.isView(message) || Array.isArray(message)) {
      return { contentType: 'application/octet-stream', data: message }
    }
    if (encodesAsEmptyObject(message)) {
      return { contentType: 'application/json', data: '{}' }
    }
    const data = JSON.stringify(message, (_key, value) => {
      if (value instanceof Map) {
        return Object.fromEntries(value.entries())
      }
      if (value instanceof Uint8Array) {
        return Array.from(value)
      }
      if (value instanceof ArrayBuffer) {
        return Array.from(new Uint8Array(value))
      }
      // Page objects may say how they cross the bridge (resources, channels).
      if (typeof value === 'object' && value !== null && '__SHELL_TO_IPC_KEY__' in value) {
        return value['__SHELL_TO_IPC_KEY__']()
      }
      return value
    })
    return { contentType: 'application/json', data }
  }

  // The transport writes the message envelope around such a payload itself.
  processIpcMessage.encodesAsEmptyObject = encodesAsEmptyObject
  return processIpcMessage
})()
