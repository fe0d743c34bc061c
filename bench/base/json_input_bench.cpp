// Reading hostile page bodies: many keys, long arrays, deep nesting. The reader the bridge uses
// beside the order-keeping reader it replaced, the plain (sorted) reader and Boost.JSON.
#include <benchmark/benchmark.h>

#include <string>

#include "base/json_input.h"

#ifdef VELQUOR_BENCH_BOOST_JSON
#include <boost/json.hpp>
#endif

namespace {

using velquor::Json;

// 60,000 keys in about 1 MB: "k<n>" names with 8-digit values.
std::string many_keys() {
  std::string text = "{";
  for (int i = 0; i < 60000; ++i) text += (i ? ",\"key" : "\"key") + std::to_string(i) + "\":12345678";
  return text + "}";
}

std::string long_array() {
  std::string text = "[";
  for (int i = 0; i < 10000; ++i) text += (i ? ",{\"id\":" : "{\"id\":") + std::to_string(i) + ",\"name\":\"item\"}";
  return text + "]";
}

std::string deep_refusal() {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "{\"a\":";
  return text + "0" + std::string(100000, '}');
}

const std::string& input(int which) {
  static const std::string inputs[] = {many_keys(), long_array(), deep_refusal()};
  return inputs[which];
}

void label(benchmark::State& state, int which) {
  static const char* names[] = {"60000 keys, 1 MB", "10000-element array", "100000 deep (refused)"};
  state.SetLabel(names[which]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input(which).size()));
}

void bridge_reader(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(velquor::base::parse_json_input(input(which)));
  label(state, which);
}
BENCHMARK(bridge_reader)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// What the bridge used before: the order-keeping value, inserting member by member. It recurses
// without bound, so the deep input is left out.
void ordered_reader(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(Json::parse(input(which)));
  label(state, which);
}
BENCHMARK(ordered_reader)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void sorted_reader(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(input(which)));
  label(state, which);
}
BENCHMARK(sorted_reader)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

#ifdef VELQUOR_BENCH_BOOST_JSON
void boost_reader(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  boost::json::parse_options options;
  options.max_depth = 128;
  for (auto _ : state) {
    boost::system::error_code error;
    benchmark::DoNotOptimize(boost::json::parse(input(which), error, {}, options));
  }
  label(state, which);
}
BENCHMARK(boost_reader)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

BENCHMARK_MAIN();
