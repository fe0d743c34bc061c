// Start-up share of the generated context, and the per-call cost of the access gate's lookup.
#include <benchmark/benchmark.h>

#include "context/context.h"

namespace {

using namespace velquor::context;

void make_context_once(benchmark::State& state) {
  // The context is destroyed at the end of each pass, so the time covers its teardown as well as
  // its construction.
  for (auto _ : state) {
    auto context = make_context();
    benchmark::DoNotOptimize(context);
  }
}
BENCHMARK(make_context_once)->Unit(benchmark::kMicrosecond);

void check_access_granted(benchmark::State& state) {
  // Built once before the loop, so only the lookup is timed; moving it inside would swamp the
  // result with construction cost.
  const auto context = make_context();
  for (auto _ : state) {
    auto entries = context.access.check_access("plugin:window|is_maximized", "main", "main",
                                               CallerOrigin::local());
    benchmark::DoNotOptimize(entries);
  }
}
BENCHMARK(check_access_granted);

void check_access_refused_remote(benchmark::State& state) {
  const auto context = make_context();
  // The remote caller is the first configured window's address, parsed ahead of the timing. The
  // configuration must hold at least one window, and its URL must parse.
  const auto dashboard =
      CallerOrigin::remote(*velquor::base::parse_url(context.config.windows.front().url));
  for (auto _ : state) {
    auto entries = context.access.check_access("plugin:updater|check", "main", "main", dashboard);
    benchmark::DoNotOptimize(entries);
  }
}
BENCHMARK(check_access_refused_remote);

void forwarding_document_expand(benchmark::State& state) {
  // Bound by reference before the loop, leaving only the page lookup and the result's destruction
  // in the measurement.
  const auto& assets = AssetTable::embedded();
  for (auto _ : state) {
    auto page = assets.get("/index.html");
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(forwarding_document_expand);

}  // namespace
