// Scripts the shell evaluates in the page: reply scripts, channel messages, listener records
// and event deliveries, run against the injected bridge.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { createPage, loadProfile, plain, settle, shellResponse } from './page.mjs'

const profile = loadProfile('windows')
const samples = profile.samples

// A page with lasting callbacks under the given ids, each recording what it receives.
function pageWithCallbacks(ids, options) {
  const page = createPage(profile, options)
  const seen = Object.fromEntries(ids.map((id) => [id, []]))
  for (const id of ids) {
    page.bridge.callbacks.set(id, (value) => seen[id].push(value))
  }
  return { page, seen }
}

describe('reply scripts', () => {
  it('deliver a large reply through JSON.parse with the same value', () => {
    assert.match(samples.largeReply, /^window\.__SHELL_INTERNALS__\.runReply\(\[11, JSON\.parse\('/)
    const { page, seen } = pageWithCallbacks([11])
    page.run(samples.largeReply)
    assert.deepEqual(plain(seen[11]), [JSON.parse(samples.largeReplyJson)])
  })

  it('deliver small and plain values as they are', () => {
    assert.equal(samples.smallReply, 'window.__SHELL_INTERNALS__.runReply([12, {"a":[1,2,"it\'s"]}])')
    const { page, seen } = pageWithCallbacks([12, 13])
    page.run(samples.smallReply)
    page.run(samples.stringReply)
    assert.deepEqual(plain(seen[12]), [{ a: [1, 2, "it's"] }])
    assert.deepEqual(seen[13], ['plain "text"'])
  })
})

describe('channel scripts', () => {
  it('deliver inline JSON, inline bytes and the end marker with their indexes', () => {
    const { page, seen } = pageWithCallbacks([33])
    page.run(samples.channelMessage)
    page.run(samples.channelRaw)
    page.run(samples.channelEnd)
    assert.deepEqual(plain(seen[33][0]), { message: { a: 1 }, index: 0 })
    assert.equal(seen[33][1].index, 1)
    assert.equal(Object.prototype.toString.call(seen[33][1].message), '[object ArrayBuffer]')
    assert.deepEqual([...new Uint8Array(seen[33][1].message)], [1, 2, 255])
    assert.deepEqual(plain(seen[33][2]), { end: true, index: 3 })
  })

  it('fetch queued data with the channel id header and hand it on with its index', async () => {
    const { page, seen } = pageWithCallbacks([33, 34], {
      respond: () => Promise.resolve(shellResponse('{"big":true}'))
    })
    page.run(samples.channelFetch)
    page.run(samples.callbackFetch)
    await settle()
    const [channel, callback] = page.record.fetches
    assert.equal(channel.url, 'http://ipc.localhost/plugin%3A__SHELL_CHANNEL__%7Cfetch')
    assert.equal(channel.headers['shell-channel-id'], '7')
    assert.equal(channel.body, 'null')
    assert.equal(callback.headers['shell-channel-id'], '8')
    assert.deepEqual(plain(seen[33]), [{ message: { big: true }, index: 2 }])
    assert.deepEqual(plain(seen[34]), [{ big: true }])
  })

  it('report a failed fetch with console.error', async () => {
    const page = createPage(profile, {
      respond: () => Promise.resolve(shellResponse('"data not found"', { ok: false }))
    })
    page.run(samples.channelFetch)
    await settle()
    assert.deepEqual(page.record.errors, [['data not found']])
  })
})

describe('events', () => {
  it('record a listener and deliver only to the ids the page holds', () => {
    const { page, seen } = pageWithCallbacks([77])
    page.run(samples.listen)
    const store = page.window.__internal_unstable_listeners_object_id__
    assert.equal(Object.getPrototypeOf(store), null)
    const listener = store['shell://resize']['5']
    assert.deepEqual(plain(listener), { target: { kind: 'Window', label: 'main' }, handlerId: 77 })
    const descriptor = Object.getOwnPropertyDescriptor(store['shell://resize'], '5')
    assert.deepEqual(
      [descriptor.enumerable, descriptor.writable, descriptor.configurable],
      [false, false, true]
    )

    page.run(samples.deliver) // ids 5, 6 and 9: only 5 is registered
    assert.deepEqual(plain(seen[77]), [
      { event: 'shell://resize', payload: { width: 800, height: 600 }, id: 5 }
    ])
    assert.equal(page.record.warnings.length, 0)
  })

  it('pass one event object to every listener, in id order', () => {
    const { page, seen } = pageWithCallbacks([77, 78])
    page.run(samples.listen)
    page.run(samples.listen.replace('"5"', '"9"').replace('handlerId: 77', 'handlerId: 78'))
    page.run(samples.deliver)
    assert.equal(seen[77].length, 1)
    assert.equal(seen[78].length, 1)
    assert.equal(seen[77][0], seen[78][0], 'the same object')
    assert.equal(seen[78][0].id, 9)
  })

  it('are ignored when no listener was ever recorded', () => {
    const page = createPage(profile)
    page.run(samples.deliver)
    assert.equal(page.record.warnings.length, 0)
  })

  it('stop reaching a listener once the page unregisters it', () => {
    const { page, seen } = pageWithCallbacks([77])
    page.run(samples.listen)
    page.window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener('shell://resize', 5)
    assert.equal(page.bridge.callbacks.has(77), false)
    // The record stays; a delivery finds it but no callback, which only warns.
    assert.ok(page.window.__internal_unstable_listeners_object_id__['shell://resize']['5'])
    page.run(samples.deliver)
    assert.deepEqual(seen[77], [])
    assert.equal(page.record.warnings.length, 1)
    // Unknown events and ids are no error.
    page.window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener('other', 1)
    page.window.__SHELL_EVENT_PLUGIN_INTERNALS__.unregisterListener('shell://resize', 42)
  })
})
