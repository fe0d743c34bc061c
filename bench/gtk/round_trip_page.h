#pragma once
// The page both round-trip programs load: it posts small requests to <scheme>://localhost/echo (its
// own scheme, or ?scheme=name) one
// after another and puts the mean round trip, in microseconds, into the document title.
inline constexpr const char* round_trip_page = R"(<!doctype html><meta charset="utf-8"><title>start</title>
<script>
(async () => {
  const scheme = new URLSearchParams(location.search).get('scheme') || location.protocol.slice(0, -1)
  const call = async (i) => {
    const r = await fetch(scheme + '://localhost/echo', { method: 'POST', body: JSON.stringify({ i }),
      headers: { 'Content-Type': 'application/json' } })
    return r.json()
  }
  for (let i = 0; i < 50; ++i) await call(i)
  const rounds = 500
  const start = performance.now()
  for (let i = 0; i < rounds; ++i) await call(i)
  const micros = (performance.now() - start) * 1000 / rounds
  document.title = 'round-trip-us ' + micros.toFixed(1)
})()
</script>)";
