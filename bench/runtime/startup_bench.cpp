// The shell's own start-up work before the first window: the context built on its thread, the
// modules registered and set up (the updater validates its configuration), the access table.
#include <benchmark/benchmark.h>

#include "app/composition.h"
#include "platform/headless/headless_backend.h"
#include "runtime/context_thread.h"

namespace {

void BM_StartupBeforeFirstWindow(benchmark::State& state) {
  using namespace velquor;
  for (auto _ : state) {
    auto backend = std::make_unique<platform::HeadlessBackend>(platform::PlatformProfile::for_windows());
    std::string key = app::draw_invoke_key();
    runtime::Builder builder = app::make_builder(backend->profile());
    context::Context context = runtime::build_context(context::make_context);
    auto application = runtime::App::build(std::move(builder),
                                           app::make_parts(std::move(backend), std::move(context), std::move(key)));
    benchmark::DoNotOptimize(application);
  }
}
BENCHMARK(BM_StartupBeforeFirstWindow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
