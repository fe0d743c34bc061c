#include "bridge_harness.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bridge/args.h"
#include "bridge/channel.h"
#include "bridge/command_table.h"
#include "bridge/events.h"
#include "bridge/webview_bridge.h"
#include "context/context.h"

namespace velquor::fuzz {
namespace {

using namespace std::chrono_literals;

constexpr unsigned inputs_per_app = 4000;

// Aborting makes the fuzzer report the current input as a crash.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "bridge harness: %s\n", what);
  std::abort();
}

// The grant applies to the window label "main". Local grants leave pattern empty; the remote one
// passes the address pattern it accepts.
context::AccessEntry main_window_grant(context::EntryContext::Kind kind, std::string pattern = {}) {
  context::AccessEntry entry;
  entry.windows.push_back(*base::LabelPattern::compile("main"));
  entry.context.kind = kind;
  entry.context.url_pattern = std::move(pattern);
  return entry;
}

// echo answers with its body; stream sends sized messages through a page channel, so that both
// inline and fetched channel data are reached.
void echo(runtime::Invocation& invocation) {
  if (const auto* raw = std::get_if<runtime::RawBytes>(&invocation.body)) {
    invocation.resolver.respond(runtime::BridgeReply::success(runtime::ReplyBody::raw(raw->bytes)));
  } else {
    invocation.resolver.resolve(std::get<Json>(invocation.body));
  }
}

void stream(const runtime::AppHandle& app, runtime::Invocation& invocation) {
  const bridge::Args args(invocation, "stream");
  auto channel = args.channel("onMessage", app);
  // Each failed step rejects and returns at once, so the invocation gets a single answer.
  if (!channel) return invocation.resolver.reject_text(channel.error());
  auto sizes = args.required<std::vector<std::uint8_t>>("sizes");
  if (!sizes) return invocation.resolver.reject_text(sizes.error());
  for (std::uint8_t size : *sizes) {
    // Parity picks the kind and the value picks the length: 2 sends 128 raw bytes, 3 sends a JSON
    // string of 192 letters plus two quotes, and 0 sends an empty raw message.
    if (size % 2 == 0) {
      (*channel)->send_raw(std::string(size * 64u, 'b'));
    } else {
      (*channel)->send_json("\"" + std::string(size * 64u, 'a') + "\"");
    }
  }
  invocation.resolver.resolve_null();
}

// typed decodes one argument of each kind the bridge reads, so argument decoding is reached from
// both transports.
void typed(runtime::Invocation& invocation) {
  // The decoded values are discarded. The first argument that fails to decode ends the command
  // with its error text, so later ones are reached only when the earlier ones pass.
  const bridge::Args args(invocation, "typed");
  auto n = args.optional<std::uint32_t>("n");
  if (!n) return invocation.resolver.reject_text(n.error());
  auto names = args.optional<std::vector<std::string>>("names");
  if (!names) return invocation.resolver.reject_text(names.error());
  auto headers = args.optional<runtime::HeaderList>("headers");
  if (!headers) return invocation.resolver.reject_text(headers.error());
  auto event = args.optional<bridge::EventName>("event");
  if (!event) return invocation.resolver.reject_text(event.error());
  invocation.resolver.resolve_null();
}

runtime::Module test_module() {
  return bridge::make_module("test", [](const runtime::AppHandle& app) {
    // Only stream needs the application handle, to open its channel; it captures a copy because
    // the command outlives this call.
    return bridge::CommandList{{"echo", echo},
                               {"typed", typed},
                               {"stream", [app](runtime::Invocation& i) { stream(app, i); }}};
  });
}

Result<void, std::string> create_window(const runtime::AppHandle& app, const context::WindowConfig& config) {
  platform::WindowSpec window;
  window.label = config.label;
  platform::WebviewSpec webview;
  webview.label = config.label;
  webview.url = config.url;
  // The fixed key the inputs are written with, so that they reach past the key check.
  bridge::attach_bridge(app, webview, config.label, config.use_https_scheme, fuzz_invoke_key);
  return app.backend().create_window(window, std::move(webview));
}

}  // namespace

BridgeHarness& BridgeHarness::instance() {
  // Never destroyed: the process ends inside the fuzzer, after the last input.
  static BridgeHarness* harness = new BridgeHarness();
  return *harness;
}

BridgeHarness::BridgeHarness() { start(); }

BridgeHarness::~BridgeHarness() { stop(); }

void BridgeHarness::start() {
  auto backend = std::make_unique<platform::HeadlessBackend>(platform::PlatformProfile::for_windows());
  backend_ = backend.get();
  runtime::AppParts parts;
  parts.backend = std::move(backend);
  parts.context = context::make_context();
  using Kind = context::EntryContext::Kind;
  // Local pages may call the test module and the event module; one remote origin may echo.
  for (const char* key : {"plugin:test|echo", "plugin:test|typed", "plugin:test|stream", "plugin:test"}) {
    parts.context.access.allowed[key] = {main_window_grant(Kind::local)};
  }
  for (const char* key : {"plugin:event|listen", "plugin:event|unlisten", "plugin:event|emit",
                          "plugin:event|emit_to"}) {
    parts.context.access.allowed[key] = {main_window_grant(Kind::local)};
  }
  parts.context.access.allowed["plugin:test|echo"].push_back(
      main_window_grant(Kind::remote, "https://velquor.example/*"));
  parts.builtin_modules.push_back(bridge::event_module());
  parts.channel_module = bridge::channel_module();
  parts.create_window = create_window;
  parts.page_handles_close = bridge::page_handles_close;

  runtime::Builder builder;
  builder.register_module(test_module());
  auto built = runtime::App::build(std::move(builder), std::move(parts));
  if (!built) fail(built.error().c_str());
  app_ = std::make_unique<runtime::App>(std::move(*built));
  loop_ = std::thread([this] { app_->run(); });
  if (!backend_->wait_until_ready(30s)) fail("the application did not become ready");
  auto webview = backend_->webview_spec("main");
  if (!webview || !webview->schemes.count("ipc") || !webview->on_message) fail("no bridge on web view main");
  ipc_handler_ = webview->schemes.at("ipc");
  message_handler_ = webview->on_message;
}

// Order matters: the exit request lets run() return, the join ends the thread's use of app_, and
// only then is the application destroyed. Needs a started application.
void BridgeHarness::stop() {
  app_->handle().request_exit(0);
  if (loop_.joinable()) loop_.join();
  app_.reset();
  backend_ = nullptr;
}

void BridgeHarness::settle() {
  // With 4000 per application, input 3999 changes nothing and input 4000 rebuilds. This must run
  // off the loop thread, because stop() joins that thread.
  if (++inputs_ % inputs_per_app == 0) {
    stop();
    start();
  }
}

void BridgeHarness::scheme_request(platform::SchemeRequest request) {
  // The handler runs on the loop thread, as the engine calls it; one hand-over per input keeps the
  // fuzzer fast on a busy machine. What it posts (reply scripts) runs before the next input.
  // The answer may come later, from another thread.
  backend_->run_on_loop([&] {
    ipc_handler_(std::move(request), [](platform::SchemeResponse answer) {
      // Statuses 100 to 599 pass; 0 or 600 aborts. The callback captures nothing, so a late answer
      // touches no local of this call.
      if (answer.status < 100 || answer.status > 599) fail("an answer with an impossible status");
    });
  });
  settle();
}

void BridgeHarness::native_message(const std::string& page_url, std::string message) {
  // The handler takes the message first and the page address second, the reverse of this method's
  // parameters. Both are strings, so a swap would still compile.
  backend_->run_on_loop([&] { message_handler_(std::move(message), page_url); });
  settle();
}

}  // namespace velquor::fuzz
