// What the injected scripts leave on the page: globals, their values for each platform, the
// callback table, the message encoder, and that the invoke key is out of the page's reach.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { inspect, types } from 'node:util'
import vm from 'node:vm'
import { createPage, loadProfile, plain } from './page.mjs'

const profiles = { windows: loadProfile('windows'), linux: loadProfile('linux') }

describe('globals', () => {
  const expected = {
    windows: { sep: '\\', delimiter: ';', asset: 'http://asset.localhost/a%2Fb%20c.png' },
    linux: { sep: '/', delimiter: ':', asset: 'asset://localhost/a%2Fb%20c.png' }
  }
  for (const [name, values] of Object.entries(expected)) {
    it(`are set for ${name}`, () => {
      const page = createPage(profiles[name])
      assert.equal(page.run('window.isShell'), true)
      page.run('window.isShell = false')
      assert.equal(page.run('window.isShell'), true, 'isShell is read-only')
      assert.deepEqual(plain(page.bridge.metadata), {
        currentWindow: { label: 'main' },
        currentWebview: { label: 'main' }
      })
      assert.deepEqual(plain(page.bridge.plugins.path), { sep: values.sep, delimiter: values.delimiter })
      assert.equal(page.bridge.convertFileSrc('a/b c.png'), values.asset)
      assert.equal(page.bridge.__SHELL_PATTERN__.pattern, 'brownfield')
      assert.ok(Object.isFrozen(page.bridge.__SHELL_PATTERN__))
      assert.ok(Object.isFrozen(page.bridge.ipc))
      assert.ok(Object.isFrozen(page.window.ipc))
      assert.equal(typeof page.window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener, 'function')
      assert.equal(typeof page.window.__internal_unstable_listeners_function_id__, 'function')
      assert.equal(Object.isFrozen(page.run('Object.prototype')), false)
    })
  }

  it('uses https for the Windows ipc address with the HTTPS-scheme option', () => {
    // convertFileSrc takes the scheme from protocolScheme; check the rule on the rendered core.
    const core = profiles.windows.samples.coreOnly.replace('"http"', '"https"')
    const page = createPage(profiles.windows, {
      scripts: [profiles.windows.init[0], core]
    })
    assert.equal(page.bridge.convertFileSrc('plugin:updater|check', 'ipc'),
      'https://ipc.localhost/plugin%3Aupdater%7Ccheck')
  })

  it('freezes Object.prototype when asked', () => {
    const page = createPage(profiles.windows, { freeze: true })
    assert.ok(page.run('Object.isFrozen(Object.prototype)'))
    assert.equal(typeof page.bridge.invoke, 'function')
  })

  it('keeps an existing bridge object', () => {
    const page = createPage(profiles.windows, { scripts: [] })
    page.run('window.__SHELL_INTERNALS__ = { plugins: { mine: 1 } }')
    page.run(profiles.windows.init[0])
    assert.equal(page.run('window.__SHELL_INTERNALS__.plugins.mine'), 1)
  })
})

describe('invoke key', () => {
  // Every value reachable from the page's global object, functions' source text included.
  function reachableTexts(root) {
    const seen = new Set()
    const texts = []
    const queue = [root]
    while (queue.length) {
      const value = queue.pop()
      if (typeof value === 'string') {
        texts.push(value)
        continue
      }
      if (value === null || (typeof value !== 'object' && typeof value !== 'function') || seen.has(value)) {
        continue
      }
      seen.add(value)
      if (typeof value === 'function') {
        texts.push(Function.prototype.toString.call(value))
      }
      if (types.isMap(value)) {
        for (const [k, v] of Map.prototype.entries.call(value)) queue.push(k, v)
      }
      for (const key of Reflect.ownKeys(value)) {
        if (typeof key === 'string') texts.push(key)
        const descriptor = Reflect.getOwnPropertyDescriptor(value, key)
        if (descriptor && 'value' in descriptor) queue.push(descriptor.value)
        if (descriptor && descriptor.get) queue.push(descriptor.get)
      }
      queue.push(Reflect.getPrototypeOf(value))
    }
    return texts
  }

  for (const [name, profile] of Object.entries(profiles)) {
    it(`is not reachable from any global (${name})`, () => {
      const page = createPage(profile)
      page.run("window.__SHELL_INTERNALS__.invoke('plugin:x|y')")
      const texts = reachableTexts(page.window)
      assert.ok(texts.length > 100, 'the walk saw the page')
      assert.ok(texts.some((t) => t.includes('function sendIpcMessage')), 'the walk sees the transport')
      for (const text of texts) {
        assert.ok(!text.includes(profile.invokeKey), `key found in: ${text.slice(0, 80)}`)
      }
      assert.equal(page.run('typeof __SHELL_INVOKE_KEY__'), 'undefined')
    })
  }
})

describe('invoke key on its way out', () => {
  // A page that replaced every function and getter the transport could touch: the key reaches the
  // engine (fetch, the native channel) and none of the page's replacements.
  const hooks = `
    globalThis.__caught = []
    const keep = (...values) => { globalThis.__caught.push(values) }
    const set = Headers.prototype.set
    Headers.prototype.set = function (...args) { keep(this, args); return set.apply(this, args) }
    const iterate = Headers.prototype[Symbol.iterator]
    Headers.prototype[Symbol.iterator] = function () { keep(this); return iterate.call(this) }
    for (const name of ['bubbles', 'cancelable', 'composed', 'detail', 'cache', 'credentials', 'mode',
      'signal', 'window', 'redirect', 'referrer', 'referrerPolicy', 'integrity', 'keepalive', 'priority', 'duplex']) {
      Object.defineProperty(Object.prototype, name, { get() { keep(this); return undefined }, configurable: true })
    }
    Object.prototype.__SHELL_TO_IPC_KEY__ = function () { keep(this); return { ...this } }
    const stringify = JSON.stringify
    JSON.stringify = function (...args) { keep(args); return stringify.apply(this, args) }
    const isArray = Array.isArray
    Array.isArray = function (value) { keep(value); return isArray(value) }
    const isView = ArrayBuffer.isView
    ArrayBuffer.isView = function (value) { keep(value); return isView(value) }
  `
  for (const [name, profile] of Object.entries(profiles)) {
    it(`reaches the engine and no page code (${name})`, async () => {
      // The custom protocol fails, so the same call goes out again by the native channel.
      const page = createPage(profile, { respond: () => Promise.reject(new Error('blocked')) })
      page.run(hooks)
      page.run("window.__SHELL_INTERNALS__.invoke('plugin:x|y', { a: [1, 2], nested: { b: 1 } }, { headers: { 'X-Page': '1' } })")
      for (let i = 0; i < 5; i++) await new Promise((resolve) => setTimeout(resolve, 0))
      assert.equal(page.record.fetches.length, 1)
      assert.equal(page.record.fetches[0].headers['shell-invoke-key'], profile.invokeKey)
      assert.equal(page.record.fetches[0].headers['x-page'], '1')
      assert.equal(page.record.posted.length, 1)
      const posted = JSON.parse(page.record.posted[0])
      assert.equal(posted.__SHELL_INVOKE_KEY__, profile.invokeKey)
      assert.equal(posted.cmd, 'plugin:x|y')
      assert.equal(posted.options.customProtocolIpcBlocked, true)
      const caught = page.run('globalThis.__caught')
      assert.ok(caught.length > 0, 'the hooks were called')
      const seen = inspect(caught, { depth: 12, showHidden: true, maxArrayLength: null, maxStringLength: null })
      assert.ok(!seen.includes(profile.invokeKey), 'a page hook saw the key: ' + seen.slice(Math.max(0, seen.indexOf(profile.invokeKey) - 600), seen.indexOf(profile.invokeKey) + 50))
    })
  }
})

describe('processIpcMessage', () => {
  const context = vm.createContext({})
  const encode = vm.runInContext(`(${profiles.windows.samples.processIpcMessage})`, context)
  const run = (code) => encode(vm.runInContext(`(${code})`, context))

  const raw = ['new ArrayBuffer(2)', 'new Uint8Array([1])', 'new DataView(new ArrayBuffer(1))', '[1, 2]']
  for (const code of raw) {
    it(`passes ${code} unchanged as octet-stream`, () => {
      const input = vm.runInContext(code, context)
      const { contentType, data } = encode(input)
      assert.equal(contentType, 'application/octet-stream')
      assert.equal(data, input)
    })
  }

  const json = [
    ['{}', '{}'],
    ['null', 'null'],
    ['"text"', '"text"'],
    ["({ m: new Map([['a', 1], ['b', new Uint8Array([2])]]) })", '{"m":{"a":1,"b":[2]}}'],
    ['({ bytes: new Uint8Array([1, 255]) })', '{"bytes":[1,255]}'],
    ['({ buffer: new Uint8Array([7, 8]).buffer })', '{"buffer":[7,8]}'],
    ["({ channel: { id: 5, __SHELL_TO_IPC_KEY__() { return '__CHANNEL__:5' } } })", '{"channel":"__CHANNEL__:5"}'],
    ["({ r: new (class { constructor() { this.rid = 3 } __SHELL_TO_IPC_KEY__() { return this.rid } })() })", '{"r":3}']
  ]
  for (const [code, text] of json) {
    it(`encodes ${code} as JSON`, () => {
      assert.deepEqual({ ...run(code) }, { contentType: 'application/json', data: text })
    })
  }

  // The empty object takes a shorter way than the encoder: the text must be the encoder's, also
  // where the page gave every object a form of its own.
  const empty = [
    ['', '{}', '{}'],
    ["Object.prototype.toJSON = function () { return 'whole' }", '{}', '"whole"'],
    ['Object.prototype.__SHELL_TO_IPC_KEY__ = function () { return 7 }', '{}', '7'],
    ["Object.defineProperty(Object.prototype, 'toJSON', { get() { return () => [1] } })", '{}', '[1]'],
    ['', 'Object.create(null)', '{}'],
    ['', "Object.defineProperty({}, 'hidden', { value: 1 })", '{}'],
    ['', "({ [Symbol('s')]: 1 })", '{}'],
    ['', 'new (class Point {})()', '{}']
  ]
  for (const [setup, code, text] of empty) {
    it(`encodes ${code} as ${text} after '${setup}'`, () => {
      const page = vm.createContext({})
      vm.runInContext(setup, page)
      const encodeThere = vm.runInContext(`(${profiles.windows.samples.processIpcMessage})`, page)
      const { contentType, data } = encodeThere(vm.runInContext(`(${code})`, page))
      assert.deepEqual({ contentType, data }, { contentType: 'application/json', data: text })
    })
  }
})

describe('callbacks', () => {
  it('runs a once-callback a single time, then warns', () => {
    const page = createPage(profiles.windows)
    const seen = []
    page.window.record = (v) => seen.push(v)
    const id = page.run('window.__SHELL_INTERNALS__.transformCallback(record, true)')
    page.bridge.runCallback(id, 'a')
    page.bridge.runCallback(id, 'b')
    assert.deepEqual(seen, ['a'])
    assert.deepEqual(page.record.warnings, [[
      `[SHELL] Couldn't find callback id ${id}. This might happen when the app is reloaded while the shell is running an asynchronous operation.`
    ]])
  })

  it('keeps a lasting callback until it is unregistered', () => {
    const page = createPage(profiles.windows)
    const seen = []
    page.window.record = (v) => seen.push(v)
    const id = page.run('window.__SHELL_INTERNALS__.transformCallback(record)')
    page.bridge.runCallback(id, 1)
    page.bridge.runCallback(id, 2)
    assert.equal(page.bridge.callbacks.has(id), true)
    page.bridge.unregisterCallback(id)
    assert.equal(page.bridge.callbacks.has(id), false)
    page.bridge.runCallback(id, 3)
    assert.deepEqual(seen, [1, 2])
    assert.equal(page.record.warnings.length, 1)
  })

  it('accepts a registration without a function', () => {
    const page = createPage(profiles.windows)
    const id = page.bridge.transformCallback(undefined, true)
    assert.equal(page.bridge.callbacks.get(id)('x'), undefined)
    assert.equal(page.bridge.callbacks.has(id), false)
  })

  it('answers a pending invoke and drops the other callback', async () => {
    const page = createPage(profiles.windows, { respond: () => new Promise(() => {}) })
    const result = page.run("window.__SHELL_INTERNALS__.invoke('plugin:x|y')")
    assert.deepEqual([...page.bridge.callbacks.keys()], [1000, 1001])
    page.bridge.runCallback(1001, 'failed')
    await assert.rejects(result, (e) => e === 'failed')
    assert.equal(page.bridge.callbacks.size, 0)
  })
})
