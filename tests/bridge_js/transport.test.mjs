// Requests of the transport script: their form on each transport, the switch from the custom
// protocol to the message channel, and the reading of the shell's answers.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { createPage, loadProfile, plain, settle, shellResponse } from './page.mjs'

const windows = loadProfile('windows')
const linux = loadProfile('linux')
const key = windows.invokeKey

// Runs `body` with the process's unhandled-rejection listeners (the test runner's) set aside.
async function catchUnhandledRejections(body) {
  const saved = process.rawListeners('unhandledRejection')
  process.removeAllListeners('unhandledRejection')
  const caught = []
  const listener = (reason) => caught.push(reason)
  process.on('unhandledRejection', listener)
  try {
    await body()
    await new Promise((resolve) => setTimeout(resolve, 10))
  } finally {
    process.removeListener('unhandledRejection', listener)
    for (const l of saved) process.on('unhandledRejection', l)
  }
  return caught
}

function blockedFetch() {
  return () => Promise.reject(new TypeError('Failed to fetch'))
}

describe('custom-protocol request', () => {
  it('sends a call without payload as a JSON POST with the bridge headers', async () => {
    const page = createPage(windows)
    const result = page.run("window.__SHELL_INTERNALS__.invoke('plugin:updater|check')")
    await settle()
    assert.equal(page.record.fetches.length, 1)
    const request = page.record.fetches[0]
    assert.equal(request.url, 'http://ipc.localhost/plugin%3Aupdater%7Ccheck')
    assert.equal(request.method, 'POST')
    assert.equal(request.body, '{}')
    // The stand-in crypto hands out 1000, 1001, ...: success callback first, then error callback.
    assert.deepEqual(request.headers, {
      'content-type': 'application/json',
      'shell-callback': '1000',
      'shell-error': '1001',
      'shell-invoke-key': key
    })
    assert.equal(await result, null)
  })

  it('uses the ipc scheme itself on Linux', async () => {
    const page = createPage(linux)
    page.run("window.__SHELL_INTERNALS__.invoke('plugin:updater|check')")
    await settle()
    assert.equal(page.record.fetches[0].url, 'ipc://localhost/plugin%3Aupdater%7Ccheck')
  })

  it('sends a Uint8Array as raw bytes', async () => {
    const page = createPage(windows)
    page.run("window.__SHELL_INTERNALS__.invoke('plugin:x|y', new Uint8Array([1, 2, 255]))")
    await settle()
    const request = page.record.fetches[0]
    assert.equal(request.headers['content-type'], 'application/octet-stream')
    assert.equal(Object.prototype.toString.call(request.body), '[object Uint8Array]')
    assert.deepEqual([...request.body], [1, 2, 255])
  })

  it('sends a plain array of numbers as its bytes, not as text', async () => {
    const page = createPage(windows)
    page.run("window.__SHELL_INTERNALS__.invoke('plugin:x|y', [1, 2, 3])")
    await settle()
    const request = page.record.fetches[0]
    assert.equal(request.headers['content-type'], 'application/octet-stream')
    assert.deepEqual([...request.body], [1, 2, 3])
  })

  it('lets the bridge headers override caller headers of the same name', async () => {
    const page = createPage(windows)
    page.run(`window.__SHELL_INTERNALS__.invoke('plugin:x|y', {}, {
      headers: { 'Shell-Invoke-Key': 'forged', 'Content-Type': 'text/plain', 'X-Extra': '1' } })`)
    await settle()
    const { headers } = page.record.fetches[0]
    assert.equal(headers['shell-invoke-key'], key)
    assert.equal(headers['content-type'], 'application/json')
    assert.equal(headers['x-extra'], '1')
  })
})

describe('answers of the custom protocol', () => {
  const cases = [
    { name: 'ok JSON resolves parsed', response: () => shellResponse('{"v":[1,2]}'), resolves: { v: [1, 2] } },
    { name: 'error JSON rejects parsed', response: () => shellResponse('"denied"', { ok: false }), rejects: 'denied' },
    {
      name: 'a 500 text answer without Shell-Response rejects with its text',
      response: () => shellResponse('missing Origin header', { ok: null, contentType: 'text/plain', status: 500 }),
      rejects: 'missing Origin header'
    },
    {
      name: 'content type is read up to its first comma',
      response: () => shellResponse('7', { contentType: 'application/json, text/plain' }),
      resolves: 7
    },
    {
      name: 'raw bytes resolve as an ArrayBuffer',
      response: () => shellResponse(new Uint8Array([9, 8]), { contentType: 'application/octet-stream' }),
      bytes: [9, 8]
    }
  ]
  for (const c of cases) {
    it(c.name, async () => {
      const page = createPage(windows, { respond: () => Promise.resolve(c.response()) })
      const promise = page.run("window.__SHELL_INTERNALS__.invoke('plugin:x|y')")
      if (c.rejects !== undefined) {
        await assert.rejects(promise, (e) => e === c.rejects)
      } else if (c.bytes) {
        const value = await promise
        assert.ok(value instanceof ArrayBuffer)
        assert.deepEqual([...new Uint8Array(value)], c.bytes)
      } else {
        assert.deepEqual(plain(await promise), c.resolves)
      }
      await settle()
      assert.equal(page.bridge.callbacks.size, 0, 'both callbacks are gone after the answer')
      assert.equal(page.record.posted.length, 0)
    })
  }

  it('does not resend a call when the page callback throws', async () => {
    const page = createPage(windows)
    // The page's own exception surfaces as an unhandled rejection, as it would in a browser.
    const rejections = await catchUnhandledRejections(async () => {
      page.run(`{
      const internals = window.__SHELL_INTERNALS__
      const callback = internals.transformCallback(() => { throw new Error('page bug') }, true)
      internals.postMessage({ cmd: 'plugin:x|y', callback, error: 1, payload: {}, options: undefined })
    }`)
      await settle()
      await settle()
    })
    assert.deepEqual(rejections.map((e) => e.message), ['page bug'])
    assert.equal(page.record.fetches.length, 1)
    assert.equal(page.record.posted.length, 0)
    assert.equal(page.record.warnings.length, 0)
  })
})

describe('fallback to the message transport', () => {
  it('resends the first blocked call, then sends later calls directly', async () => {
    const page = createPage(windows, { respond: blockedFetch() })
    page.run("globalThis.first = window.__SHELL_INTERNALS__.invoke('plugin:updater|check')")
    await settle()
    assert.equal(page.record.warnings.length, 1)
    assert.equal(
      page.record.warnings[0][0],
      'IPC custom protocol failed, the shell will now use the postMessage interface instead'
    )
    assert.ok(page.record.warnings[0][1] instanceof TypeError)
    assert.equal(page.record.posted.length, 1)
    const first = JSON.parse(page.record.posted[0])
    assert.deepEqual(Object.keys(first), ['cmd', 'callback', 'error', 'options', 'payload', '__SHELL_INVOKE_KEY__'])
    assert.equal(first.cmd, 'plugin:updater|check')
    assert.deepEqual(first.payload, {})
    assert.deepEqual(first.options, { customProtocolIpcBlocked: true })
    assert.equal(first.__SHELL_INVOKE_KEY__, key)

    page.run(`window.__SHELL_INTERNALS__.invoke('plugin:x|y', { data: new Uint8Array([1, 2, 3]) },
      { headers: { 'X-Extra': '1' } })`)
    await settle()
    assert.equal(page.record.fetches.length, 1, 'no second fetch once the custom protocol failed')
    assert.equal(page.record.posted.length, 2)
    const second = JSON.parse(page.record.posted[1])
    assert.deepEqual(second.payload, { data: [1, 2, 3] })
    assert.deepEqual(second.options, { headers: { 'X-Extra': '1' }, customProtocolIpcBlocked: true })

    // The shell answers the message transport with a reply script.
    page.run(`window.__SHELL_INTERNALS__.runCallback(${first.callback}, {"update": null})`)
    assert.deepEqual(plain(await page.run('globalThis.first')), { update: null })
  })

  it('sends a Uint8Array payload as a JSON array of numbers', async () => {
    const page = createPage(windows, { respond: blockedFetch() })
    page.run("window.__SHELL_INTERNALS__.invoke('plugin:x|y', new Uint8Array([1, 2, 255]))")
    await settle()
    assert.deepEqual(JSON.parse(page.record.posted[0]).payload, [1, 2, 255])
  })

  it('falls back when reading the body fails', async () => {
    const broken = {
      headers: new Headers({ 'Shell-Response': 'ok', 'Content-Type': 'application/json' }),
      json: () => Promise.reject(new SyntaxError('truncated'))
    }
    const page = createPage(windows, { respond: () => Promise.resolve(broken) })
    page.run("window.__SHELL_INTERNALS__.invoke('plugin:x|y')")
    await settle()
    assert.equal(page.record.posted.length, 1)
    assert.equal(JSON.parse(page.record.posted[0]).options.customProtocolIpcBlocked, true)
  })
})

describe('invoke before the transport entry exists', () => {
  it('queues calls and sends them in order once ipc appears', async () => {
    const page = createPage(windows, {
      scripts: [windows.webviewIpc, windows.init[0], windows.init[1], windows.samples.coreOnly]
    })
    page.run("window.__SHELL_INTERNALS__.invoke('first'); window.__SHELL_INTERNALS__.invoke('second')")
    const sent = []
    page.run('globalThis').__SHELL_INTERNALS__.ipc = (message) => sent.push(message.cmd)
    for (let i = 0; i < 100 && sent.length < 2; ++i) {
      await new Promise((resolve) => setTimeout(resolve, 20))
    }
    assert.deepEqual(sent, ['first', 'second'])
  })
})

describe('the WebView2 message channel', () => {
  it('refuses a longer message in the page, with the text the Linux channel gives', () => {
    const page = createPage(windows, { scripts: [windows.webviewIpcShort] })
    page.run("window.ipc.postMessage('12345678'); window.ipc.postMessage('123456789')")
    assert.deepEqual(page.record.posted, ['12345678'])
    assert.deepEqual(page.record.errors, [['message longer than 8 characters']])
  })
})

describe('the message transport text', () => {
  // Whatever a message holds, its text is the encoder's text of the whole message with the key
  // added, also where the bridge writes a call without arguments itself.
  const cases = [
    ['', "{ cmd: 'plugin:x|y', callback: 5, error: 6, payload: {} }"],
    ['', "{ cmd: 'plugin:x|y', callback: 1.5, error: -0, payload: {} }"],
    ['', "{ cmd: 'plugin:x|y', callback: NaN, error: Infinity, payload: {} }"],
    ['', "{ cmd: 'plugin:x|y', callback: '5', error: 6, payload: {} }"],
    ['', '{ cmd: 7, callback: 5, error: 6, payload: {} }'],
    ['', "{ cmd: 'a\"\\\\\\u2028\\ud800', callback: 5, error: 6, payload: {} }"],
    ['', "{ cmd: 'x', callback: 5, error: 6, payload: {}, options: null }"],
    ['', "{ cmd: 'x', callback: 5, error: 6, payload: {}, options: { headers: { a: 'b' } } }"],
    ['', "{ cmd: 'x', callback: 5, error: 6, payload: Object.create(null) }"],
    ['', "{ cmd: 'x', callback: 5, error: 6, payload: { a: new Map([['b', 1]]) } }"],
    ["Object.prototype.toJSON = function (key) { return key === 'payload' ? 1 : this }",
      "{ cmd: 'x', callback: 5, error: 6, payload: {} }"],
    ["Object.prototype.toJSON = function () { return 'whole' }", "{ cmd: 'x', callback: 5, error: 6, payload: {} }"],
    ['Object.prototype.__SHELL_TO_IPC_KEY__ = function () { return 7 }', "{ cmd: 'x', callback: 5, error: 6, payload: {} }"],
    ["String.prototype.toJSON = () => 'S'; Number.prototype.toJSON = () => 'N'",
      "{ cmd: 'x', callback: 5, error: 6, payload: {} }"]
  ]
  for (const [setup, code] of cases) {
    it(`sends ${code} after '${setup}' as the encoder writes it`, async () => {
      const page = createPage(windows, { respond: blockedFetch() })
      page.run("window.__SHELL_INTERNALS__.invoke('plugin:x|first')")
      await settle()
      const posted = page.record.posted.length
      const encode = page.run(`(${windows.samples.processIpcMessage})`)
      const expected = page.run(`(encode) => {
        ${setup}
        const message = ${code}
        const { data } = encode({ cmd: message.cmd, callback: message.callback, error: message.error,
          options: { ...message.options, customProtocolIpcBlocked: true }, payload: message.payload })
        window.__SHELL_INTERNALS__.postMessage(message)
        return data
      }`)(encode)
      const sent = page.record.posted.slice(posted)
      if (expected[expected.length - 1] !== '}') {
        assert.deepEqual(sent, [])
        return
      }
      const withKey = expected.slice(0, -1) + (expected === '{}' ? '' : ',') + `"__SHELL_INVOKE_KEY__":"${key}"}`
      assert.deepEqual(sent, [withKey])
    })
  }
})
