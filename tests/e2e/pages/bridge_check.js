// Drives the page bridge from a local page and leaves the outcome, as JSON, in document.title.
// window.bridgeCheck(phase, next): runs every check, reports, then opens next (if any).
window.bridgeCheck = async (phase, next) => {
  const shell = window.__SHELL_INTERNALS__
  const report = { phase, ready: false }
  const attempt = async (name, action) => {
    try {
      report[name] = { ok: true, value: await action() }
    } catch (error) {
      report[name] = { ok: false, error: typeof error === 'string' ? error : String(error && error.message || error) }
    }
  }

  // One channel carrying JSON and raw messages on both sides of the inline limits; the page puts
  // them back in index order, as the end marker's index says how many to expect.
  const channelCheck = () => new Promise((resolve, reject) => {
    const received = []
    let expected = null
    const settle = () => {
      if (expected === null || received.length < expected) return
      received.sort((a, b) => a.index - b.index)
      // Raw bytes fetched by the message transport arrive as an array of byte values.
      resolve(received.map((m) => m.message instanceof ArrayBuffer
        ? { index: m.index, kind: 'bytes', size: m.message.byteLength }
        : Array.isArray(m.message)
          ? { index: m.index, kind: 'array', size: m.message.length }
          : { index: m.index, kind: 'json', size: JSON.stringify(m.message).length }))
    }
    const id = shell.transformCallback((m) => {
      if (m.end) expected = m.index
      else received.push(m)
      settle()
    })
    shell.invoke('plugin:e2e|stream', { channel: '__CHANNEL__:' + id }).catch(reject)
    setTimeout(() => reject(new Error('channel incomplete: ' + received.length + ' of ' + expected)), 20000)
  })

  const eventCheck = () => new Promise((resolve, reject) => {
    const handler = shell.transformCallback((event) => resolve({ event: event.event, payload: event.payload }))
    shell.invoke('plugin:event|listen', { event: 'e2e-ping', target: { kind: 'Any' }, handler })
      .then(() => shell.invoke('plugin:event|emit', { event: 'e2e-ping', payload: { phase } }))
      .catch(reject)
    setTimeout(() => reject(new Error('no event')), 20000)
  })

  await attempt('version', () => shell.invoke('plugin:app|version'))
  await attempt('channel', channelCheck)
  await attempt('event', eventCheck)
  await attempt('refused', () => shell.invoke('plugin:e2e|forbidden'))
  report.ready = true
  document.title = JSON.stringify(report)
  if (next) setTimeout(() => { location.href = next }, 500)
}
