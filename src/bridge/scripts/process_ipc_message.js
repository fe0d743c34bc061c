// Turns an invoke payload into a request body. Binary values travel unchanged so that the custom
// protocol can send their bytes without JSON; everything else becomes JSON text, with the page
// types that JSON.stringify cannot express on its own converted first.
function processIpcMessage(message) {
  if (message instanceof ArrayBuffer || ArrayBuffer.isView(message) || Array.isArray(message)) {
    return { contentType: 'application/octet-stream', data: message }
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
