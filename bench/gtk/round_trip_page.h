#pragma once
// The page both round-trip programs load: it posts small requests to <scheme>://localhost/echo (its
// own scheme, or ?scheme=name) one after another, then, where the program has an "echo" message
// handler, posts small messages whose answers come back as evaluated scripts. The mean round trips,
// in microseconds, go into the document title, each taken after 500 calls as the shell's pages do:
// the mean of the middle half of 16 blocks of 250 calls, so that a moment when another program
// takes the machine weighs on one block only (blocks of 50 ms or so: the page's clock counts whole
// milliseconds).
// The title names each measured stretch as it starts and ends, for a profiler to count the calls alone.
inline constexpr const char* round_trip_page = R"(<!doctype html><meta charset="utf-8"><title>start</title>
<script>
(async () => {
  const scheme = new URLSearchParams(location.search).get('scheme') || location.protocol.slice(0, -1)
  const call = async (i) => {
    const r = await fetch(scheme + '://localhost/echo', { method: 'POST', body: JSON.stringify({ i }),
      headers: { 'Content-Type': 'application/json' } })
    return r.json()
  }
  const post = (i) => new Promise((resolve) => {
    window.__echoReply = resolve
    window.webkit.messageHandlers.echo.postMessage(JSON.stringify({ i }))
  })
  const blocks = 16, rounds = 250
  const measure = async (name, send) => {
    for (let i = 0; i < 500; ++i) await send(i)
    document.title = name + ' start'
    const means = []
    for (let b = 0; b < blocks; ++b) {
      const start = performance.now()
      for (let i = 0; i < rounds; ++i) await send(i)
      means.push((performance.now() - start) * 1000 / rounds)
    }
    document.title = name + ' end'
    const middle = means.sort((x, y) => x - y).slice(blocks / 4, blocks - blocks / 4)
    return (middle.reduce((sum, x) => sum + x, 0) / middle.length).toFixed(1)
  }
  let title = 'round-trip-us ' + await measure('custom', call)
  if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.echo) {
    title += ' message-us ' + await measure('message', post)
  }
  document.title = title
})()
</script>)";
