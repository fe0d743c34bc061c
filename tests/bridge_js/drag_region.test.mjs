// The window module's drag regions: which mouse-downs move or maximise the window.
import assert from 'node:assert/strict'
import { describe, it } from 'node:test'
import { createPage, loadProfile, settle } from './page.mjs'

const profile = loadProfile('windows')

// Each case: the ancestry from the target outwards, as [tag, attributes]; the mouse button
// and click count; what the shell is asked for.
const cases = [
  { name: 'empty attribute on the target', path: [['DIV', { 'data-shell-drag-region': '' }]], expect: 'start_dragging' },
  { name: 'true on the target, double click', path: [['DIV', { 'data-shell-drag-region': 'true' }]], detail: 2, expect: 'internal_toggle_maximize' },
  { name: 'true on a parent only', path: [['SPAN', {}], ['DIV', { 'data-shell-drag-region': 'true' }]], expect: null },
  { name: 'deep on a parent', path: [['SPAN', {}], ['DIV', { 'data-shell-drag-region': 'deep' }]], expect: 'start_dragging' },
  { name: 'deep, double click', path: [['SPAN', {}], ['DIV', { 'data-shell-drag-region': 'deep' }]], detail: 2, expect: 'internal_toggle_maximize' },
  { name: 'button inside deep', path: [['BUTTON', {}], ['DIV', { 'data-shell-drag-region': 'deep' }]], expect: null },
  { name: 'button marked itself', path: [['BUTTON', { 'data-shell-drag-region': 'true' }]], expect: 'start_dragging' },
  { name: 'link inside deep', path: [['A', {}], ['DIV', { 'data-shell-drag-region': 'deep' }]], expect: null },
  { name: 'false between target and deep', path: [['SPAN', {}], ['DIV', { 'data-shell-drag-region': 'false' }], ['DIV', { 'data-shell-drag-region': 'deep' }]], expect: null },
  { name: 'unknown value', path: [['DIV', { 'data-shell-drag-region': 'yes' }]], expect: null },
  { name: 'no attribute anywhere', path: [['SPAN', {}], ['DIV', {}]], expect: null },
  { name: 'role button inside deep', path: [['DIV', { role: 'button' }], ['DIV', { 'data-shell-drag-region': 'deep' }]], expect: null },
  { name: 'role presentation inside deep', path: [['DIV', { role: 'presentation' }], ['DIV', { 'data-shell-drag-region': 'deep' }]], expect: 'start_dragging' },
  { name: 'tabindex 0 inside deep', path: [['DIV', { tabindex: '0' }], ['DIV', { 'data-shell-drag-region': 'deep' }]], expect: null },
  { name: 'tabindex -1 inside deep', path: [['DIV', { tabindex: '-1' }], ['DIV', { 'data-shell-drag-region': 'deep' }]], expect: 'start_dragging' },
  { name: 'contenteditable inside deep', path: [['DIV', { contenteditable: '' }], ['DIV', { 'data-shell-drag-region': 'deep' }]], expect: null },
  { name: 'contenteditable false inside deep', path: [['DIV', { contenteditable: 'false' }], ['DIV', { 'data-shell-drag-region': 'deep' }]], expect: 'start_dragging' },
  { name: 'non-HTML node inside deep', path: [['svg', {}, 'foreign'], ['DIV', { 'data-shell-drag-region': 'deep' }]], expect: 'start_dragging' },
  { name: 'right button', path: [['DIV', { 'data-shell-drag-region': '' }]], button: 2, expect: null },
  { name: 'triple click', path: [['DIV', { 'data-shell-drag-region': '' }]], detail: 3, expect: null }
]

function mousedown(page, c) {
  const nodes = page.run(`(path) => path.map(([tag, attributes, kind]) => {
    const node = kind === 'foreign' ? {} : new (class extends HTMLElement {})()
    node.tagName = tag
    node.getAttribute = (name) => (name in attributes ? attributes[name] : null)
    node.hasAttribute = (name) => name in attributes
    return node
  })`)(c.path)
  const event = {
    button: c.button ?? 0,
    detail: c.detail ?? 1,
    target: nodes[0],
    composedPath: () => [...nodes, page.window.document, page.window],
    prevented: false,
    stopped: false,
    preventDefault() { this.prevented = true },
    stopImmediatePropagation() { this.stopped = true }
  }
  for (const listener of page.record.listeners.mousedown) {
    listener(event)
  }
  return event
}

describe('drag regions', () => {
  for (const c of cases) {
    it(`${c.name}: ${c.expect ?? 'nothing'}`, async () => {
      const page = createPage(profile)
      const event = mousedown(page, c)
      await settle()
      const commands = page.record.fetches.map((f) => decodeURIComponent(new URL(f.url).pathname.slice(1)))
      if (c.expect) {
        assert.deepEqual(commands, [`plugin:window|${c.expect}`])
        assert.equal(page.record.fetches[0].body, '{}')
        assert.ok(event.prevented && event.stopped)
      } else {
        assert.deepEqual(commands, [])
        assert.ok(!event.prevented && !event.stopped)
      }
    })
  }

  it('listens to mouse-down only outside macOS', () => {
    const page = createPage(profile)
    assert.deepEqual(Object.keys(page.record.listeners), ['mousedown'])
  })
})
