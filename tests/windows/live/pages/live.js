// The live-engine checks a page of the shell runs: each result is posted to the test's loopback
// server (named by the page's "report" parameter) as one JSON object.
const reportTo = new URLSearchParams(location.search).get('report') || '/report'
const report = (what) => fetch(reportTo, { method: 'POST', body: JSON.stringify({ page: location.pathname, ...what }) })

// Before anything else of the page: the bridge is there in the very first document.
const internals = window.__SHELL_INTERNALS__
report({ step: 'bridge', present: typeof internals === 'object' && typeof internals.invoke === 'function' })

addEventListener('keydown', (event) => report({ step: 'key', key: event.key }))

async function call(command) {
  try {
    return { value: await internals.invoke(command) }
  } catch (error) {
    return { error: String(error) }
  }
}

async function localChecks() {
  report({ step: 'version', ...(await call('plugin:app|version')) })
  const opened = window.open('https://example.invalid/', '_blank')
  report({ step: 'open', opened: opened !== null })
  try {
    const response = await fetch('http://ipc.localhost/plugin%3Aapp%7Cversion', {
      method: 'POST',
      body: new Uint8Array(100 * 1024 * 1024),
      headers: { 'Content-Type': 'application/octet-stream' }
    })
    report({ step: 'huge', status: response.status, body: (await response.text()).slice(0, 200) })
  } catch (error) {
    report({ step: 'huge', error: String(error) })
  }
}

async function remoteChecks() {
  for (const command of ['plugin:app|version', 'plugin:app|name', 'plugin:event|listen', 'plugin:window|title',
                         'plugin:process|restart', 'plugin:updater|check']) {
    report({ step: 'remote', command, ...(await call(command)) })
  }
}

;(async () => {
  if (location.protocol === 'http:' && location.hostname === 'shell.localhost') {
    await localChecks()
  } else {
    await remoteChecks()
  }
  report({ step: 'ready' })
})()
