// A stand-in page for the bridge scripts: a fresh script context with just the window members
// the scripts use (fetch, Headers, crypto, console, chrome.webview, document, HTMLElement),
// each recording what the scripts do with it.
import fs from 'node:fs'
import path from 'node:path'
import vm from 'node:vm'

export function loadProfile(name) {
  const dir = process.env.VELQUOR_BRIDGE_JS_DIR
  if (!dir) {
    throw new Error('VELQUOR_BRIDGE_JS_DIR must name the folder of the rendered scripts')
  }
  return JSON.parse(fs.readFileSync(path.join(dir, `${name}.json`), 'utf8'))
}

// Shell-side answer of the custom protocol, as the ipc scheme handler sends it.
export function shellResponse(body, { ok = true, contentType = 'application/json', status = 200 } = {}) {
  const headers = { 'Content-Type': contentType }
  if (ok !== null) {
    headers['Shell-Response'] = ok ? 'ok' : 'error'
  }
  return new Response(body, { status, headers })
}

// A page value as a value of this realm, for deep comparisons (prototypes differ across realms).
export function plain(value) {
  return JSON.parse(JSON.stringify(value))
}

// Lets pending promise reactions and fetch reads finish.
export function settle() {
  return new Promise((resolve) => setTimeout(resolve, 0))
}

export function createPage(profile, { scripts = null, respond = null, freeze = false } = {}) {
  const record = { fetches: [], posted: [], warnings: [], errors: [], listeners: {} }
  const page = { record, respond: respond || (() => Promise.resolve(shellResponse('null'))) }
  const context = vm.createContext({})
  const global = vm.runInContext('globalThis', context)
  global.window = global
  global.Headers = Headers
  global.fetch = (url, init) => {
    record.fetches.push({
      url,
      method: init.method,
      // Read as the engine would, without any function a page could have replaced.
      headers: Object.fromEntries(Object.entries(init.headers).map(([k, v]) => [k.toLowerCase(), String(v)])),
      body: init.body
    })
    return page.respond(url, init)
  }
  global.console = {
    warn: (...args) => record.warnings.push(args),
    error: (...args) => record.errors.push(args),
    log: (...args) => console.log(...args)
  }
  global.setInterval = setInterval
  global.clearInterval = clearInterval
  global.setTimeout = setTimeout
  // Predictable ids keep the tests readable; the bridge only needs them to differ.
  let nextId = 1000
  global.crypto = {
    getRandomValues(array) {
      for (let i = 0; i < array.length; ++i) array[i] = nextId++
      return array
    }
  }
  global.chrome = { webview: { postMessage: (s) => record.posted.push(s) } }
  global.document = {
    addEventListener(type, listener) {
      ;(record.listeners[type] ||= []).push(listener)
    }
  }
  vm.runInContext('globalThis.HTMLElement = class HTMLElement {}', context)

  page.context = context
  page.window = global
  page.run = (code) => vm.runInContext(code, context)
  page.bridge = global.__SHELL_INTERNALS__
  const list = scripts || [profile.webviewIpc, ...(freeze ? profile.initFrozen : profile.init)]
  for (const script of list) {
    page.run(script)
  }
  page.bridge = global.__SHELL_INTERNALS__
  return page
}
