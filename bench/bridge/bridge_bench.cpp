// Page bridge costs without the web view: one small command through each transport (parsing,
// gate, routing, reply construction), a 1 MiB channel message, an event to 100 listeners.
#include <benchmark/benchmark.h>

#include <future>

#include "bridge/channel.h"
#include "bridge/channel_queue.h"
#include "bridge/command_table.h"
#include "bridge/events.h"
#include "bridge/ipc_scheme.h"
#include "bridge/message_handler.h"
#include "bridge/webview_bridge.h"
#include "context/context.h"
#include "platform/headless/headless_backend.h"

namespace velquor::bridge {
namespace {

// The calling thread stands in for the loop thread; scripts are discarded, as the web view is not
// part of what is measured.
class BenchBackend : public platform::HeadlessBackend {
 public:
  BenchBackend() : HeadlessBackend(platform::PlatformProfile::for_windows()) {}
  bool post(std::function<void()> task) override {
    task();
    return true;
  }
  void evaluate_script(const std::string&, const std::string& script) override {
    benchmark::DoNotOptimize(script.data());
  }
};

constexpr const char* invoke_key = "0123456789abcdefghij";

struct BenchApp {
  runtime::AppHandle app;
  runtime::WebviewRef webview{"main", "main"};
  platform::WebviewSpec spec;
};

BenchApp& bench_app() {
  static BenchApp* instance = [] {
    auto backend = std::make_unique<BenchBackend>();
    auto* raw_backend = backend.get();
    runtime::AppParts parts;
    parts.backend = std::move(backend);
    parts.context = context::make_context();
    context::AccessEntry grant;
    grant.windows.push_back(*base::LabelPattern::compile("main"));
    parts.context.access.allowed["plugin:test|echo"] = {grant};
    parts.builtin_modules.push_back(event_module());
    parts.channel_module = channel_module();
    runtime::Builder builder;
    builder.register_module(make_module(
        "test", CommandList{{"echo", [](runtime::Invocation& i) { i.resolver.resolve(std::get<Json>(i.body)); }}}));
    auto built = runtime::App::build(std::move(builder), std::move(parts));
    auto* app = new runtime::App(std::move(*built));
    auto* bench = new BenchApp{app->handle()};
    bench->spec.label = "main";
    attach_bridge(bench->app, bench->spec, "main", false, invoke_key);
    (void)raw_backend->create_window({.label = "main"}, bench->spec);
    return bench;
  }();
  return *instance;
}

void custom_protocol_round_trip(benchmark::State& state) {
  auto& bench = bench_app();
  const auto& handler = bench.spec.schemes.at("ipc");
  const platform::HeaderList headers = {{"Content-Type", "application/json"},
                                        {"Shell-Callback", "1234567"},
                                        {"Shell-Error", "7654321"},
                                        {"Shell-Invoke-Key", invoke_key},
                                        {"Origin", "http://shell.localhost"},
                                        {"Accept", "*/*"}};
  platform::SchemeResponse response;
  for (auto _ : state) {
    handler({"POST", "http://ipc.localhost/plugin%3Atest%7Cecho", headers, "{\"value\":42}"},
            [&](platform::SchemeResponse answer) { response = std::move(answer); });
    benchmark::DoNotOptimize(response.body.data());
  }
  if (response.body != "{\"value\":42}") state.SkipWithError("unexpected answer");
}
BENCHMARK(custom_protocol_round_trip);

// A page's 32 MiB in the command name, beside the same size as an argument under an ordinary name:
// the long name is refused, the argument echoed.
void custom_protocol_32mib(benchmark::State& state, bool in_name) {
  auto& bench = bench_app();
  const auto& handler = bench.spec.schemes.at("ipc");
  const platform::HeaderList headers = {{"Content-Type", "application/json"},
                                        {"Shell-Callback", "1"},
                                        {"Shell-Error", "2"},
                                        {"Shell-Invoke-Key", invoke_key},
                                        {"Origin", "http://shell.localhost"}};
  const std::string filler(32u << 20, 'x');
  const std::string url = "http://ipc.localhost/plugin%3Atest%7Cecho" + (in_name ? filler : std::string());
  const std::string body = in_name ? "{}" : "{\"value\":\"" + filler + "\"}";
  platform::SchemeResponse response;
  for (auto _ : state) {
    // So large a request is read on a worker; the answer comes from there.
    std::promise<platform::SchemeResponse> answered;
    handler({"POST", url, headers, body}, [&](platform::SchemeResponse answer) { answered.set_value(std::move(answer)); });
    response = answered.get_future().get();
    benchmark::DoNotOptimize(response.body.data());
  }
  const bool refused = response.body.find("not allowed by ACL") != std::string::npos;
  if (refused != in_name || response.body.empty()) state.SkipWithError("unexpected answer");
}
BENCHMARK_CAPTURE(custom_protocol_32mib, name, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(custom_protocol_32mib, argument, false)->Unit(benchmark::kMillisecond);

// A message as the transport script writes it, and the same message in another member order,
// which only the JSON reader reads.
void message_round_trip(benchmark::State& state, bool transport_layout) {
  auto& bench = bench_app();
  const auto& handler = bench.spec.on_message;
  const std::string options = "\"options\":{\"customProtocolIpcBlocked\":true}";
  const std::string payload = "\"payload\":{\"value\":42}";
  const std::string message = "{\"cmd\":\"plugin:test|echo\",\"callback\":1234567,\"error\":7654321," +
                              (transport_layout ? options + "," + payload : payload + "," + options) +
                              ",\"__SHELL_INVOKE_KEY__\":\"" + invoke_key + "\"}";
  for (auto _ : state) handler(message, "http://shell.localhost/");
}
BENCHMARK_CAPTURE(message_round_trip, transport_layout, true);
BENCHMARK_CAPTURE(message_round_trip, other_layout, false);

void channel_send_1mib_json(benchmark::State& state) {
  auto& bench = bench_app();
  auto queue = ChannelDataIpcQueue::of(bench.app);
  auto channel = page_channel(bench.app, bench.webview, 9);
  const std::string message = "\"" + std::string(1024 * 1024 - 2, 'a') + "\"";
  // The queue lives as long as the application, across the harness's runs of this function, so
  // the id the page fetches next does too: one counter per run would fall behind the queue's and
  // leave every message of a run in memory.
  static std::uint32_t next = 0;
  for (auto _ : state) {
    // A sender hands over a message it built; building it is not part of the send.
    state.PauseTiming();
    std::string fresh = message;
    state.ResumeTiming();
    channel->send_json(std::move(fresh));
    // The page's fetch takes the entry again, so the queue stays small.
    benchmark::DoNotOptimize(queue->take("main", next++));
  }
}
BENCHMARK(channel_send_1mib_json)->Unit(benchmark::kMicrosecond);

void emit_to_100_listeners(benchmark::State& state) {
  auto& bench = bench_app();
  auto registry = EventRegistry::of(bench.app);
  for (int i = 0; i < 100; ++i) registry->add(bench.webview, "bench", registry->next_id(), EventTarget::any());
  const Json payload = {{"progress", 42}, {"total", 100}};
  for (auto _ : state) benchmark::DoNotOptimize(emit(bench.app, "bench", payload));
}
BENCHMARK(emit_to_100_listeners);

}  // namespace
}  // namespace velquor::bridge

BENCHMARK_MAIN();
