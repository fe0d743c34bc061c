// One request of the local asset scheme, from the address to the response handed to the engine.
#include <benchmark/benchmark.h>

#include "shell/asset_scheme.h"

namespace {

using namespace velquor;

void asset_scheme_request(benchmark::State& state) {
  auto handler = shell::make_asset_scheme_handler(context::AssetTable::embedded(),
                                                  "https://velquor.example");
  for (auto _ : state) {
    platform::SchemeResponse response;
    handler(platform::SchemeRequest{"GET", "shell://localhost/reports/2024?x=1#top", {}, {}},
            [&](platform::SchemeResponse r) { response = std::move(r); });
    benchmark::DoNotOptimize(response);
  }
}
BENCHMARK(asset_scheme_request);

}  // namespace
