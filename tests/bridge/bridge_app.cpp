/*
 * Builds the application that the bridge tests talk to, with a test module of commands, the access
 * grants for it and one bridge-attached web view per window. SetUp runs the application's loop on
 * a second thread, and the test thread then sends requests or messages and waits for answers or
 * scripts. The invoke key made at the start is shared by the bridge and by the headers and
 * messages the helpers compose, so it must exist before the application is built. TearDown stops
 * the loop and joins its thread.
 */
#include "bridge_app.h"

#include <chrono>

#include "base/percent.h"
#include "bridge/channel.h"
#include "bridge/command_table.h"
#include "bridge/events.h"
#include "bridge/invoke_key.h"
#include "bridge/webview_bridge.h"
#include "context/context.h"

namespace velquor::bridge::testing {
namespace {

using namespace std::chrono_literals;

// Keys the test module answers, granted to local pages of window "main" like the program's own.
const char* const test_grants[] = {"plugin:test|echo", "plugin:test|stream", "plugin:test", "plugin:test|nosuch",
                                   "plugin:ghost|x"};

// The pattern is a fixed literal, so the compile result is dereferenced unchecked. The grant
// covers local pages in windows whose label matches it.
context::AccessEntry main_window_grant() {
  context::AccessEntry entry;
  entry.windows.push_back(*base::LabelPattern::compile("main"));
  entry.context.kind = context::EntryContext::Kind::local;
  return entry;
}

// The one key granted to remote pages, of the dashboard's origin only; it runs echo (the third
// piece of a key is not part of the command).
context::AccessEntry remote_grant() {
  // Starts from the local grant to keep its window pattern, then replaces the whole context with a
  // remote one.
  context::AccessEntry entry = main_window_grant();
  entry.context = {context::EntryContext::Kind::remote, "https://velquor.example/*"};
  return entry;
}

// echo: answers with its body (JSON, or raw bytes as raw bytes).
void echo(runtime::Invocation& invocation) {
  // The body is either raw bytes or JSON, and the answer keeps that form, so a test can tell
  // whether the bridge changed the kind of body on the way.
  if (const auto* raw = std::get_if<runtime::RawBytes>(&invocation.body)) {
    invocation.resolver.respond(runtime::BridgeReply::success(runtime::ReplyBody::raw(raw->bytes)));
  } else {
    invocation.resolver.resolve(std::get<Json>(invocation.body));
  }
}

// stream: sends one message per entry of `messages` ({"raw": bool, "size": n}) through the channel
// `onMessage`, then lets the channel go. A JSON message of size n is a string literal of n bytes.
void stream(const runtime::AppHandle& app, runtime::Invocation& invocation) {
  const Args args(invocation, "stream");
  auto channel = args.channel("onMessage", app);
  // Each rejection returns at once, so the invocation gets one answer and no message is sent for
  // bad arguments.
  if (!channel) return invocation.resolver.reject_text(channel.error());
  auto messages = args.required<Json>("messages");
  if (!messages) return invocation.resolver.reject_text(messages.error());
  for (const auto& message : *messages) {
    // The size of a JSON message counts its two quotes, so it must be at least 2: size 10 gives
    // eight letters between quotes. A smaller one would wrap around in the unsigned subtraction.
    const auto size = message.at("size").get<std::size_t>();
    if (message.at("raw").get<bool>()) {
      (*channel)->send_raw(std::string(size, 'b'));
    } else {
      (*channel)->send_json("\"" + std::string(size - 2, 'a') + "\"");
    }
  }
  invocation.resolver.resolve_null();
}

runtime::Module test_module() {
  // stream needs the application to open its channel, so its handler captures the handle by value;
  // echo needs just the invocation.
  return make_module("test", [](const runtime::AppHandle& app) {
    return CommandList{{"echo", echo}, {"stream", [app](runtime::Invocation& i) { stream(app, i); }}};
  });
}

Result<void, std::string> create_window(const runtime::AppHandle& app, const context::WindowConfig& config,
                                        const std::string& invoke_key) {
  platform::WindowSpec window;
  window.label = config.label;
  platform::WebviewSpec webview;
  webview.label = config.label;
  webview.url = config.url;
  // The bridge must be attached before the web view's description is moved into the backend on the
  // next line. Window and web view share one label.
  attach_bridge(app, webview, config.label, config.use_https_scheme, invoke_key);
  return app.backend().create_window(window, std::move(webview));
}

}  // namespace

// A failed ASSERT here ends the setup and skips the test body, but TearDown still runs and has to
// cope with whatever was built so far.
void BridgeApp::SetUp() {
  auto key = make_invoke_key();
  ASSERT_TRUE(key.has_value());
  invoke_key_ = *key;

  auto backend = std::make_unique<platform::HeadlessBackend>(platform::PlatformProfile::for_windows());
  // The plain pointer is taken before ownership moves into the parts; it must not be used once the
  // application is gone.
  backend_ = backend.get();
  runtime::AppParts parts;
  parts.backend = std::move(backend);
  parts.context = context::make_context();
  for (const char* key_text : test_grants) parts.context.access.allowed[key_text] = {main_window_grant()};
  parts.context.access.allowed[remote_echo] = {remote_grant()};
  parts.builtin_modules.push_back(event_module());
  parts.channel_module = channel_module();
  // The key is copied into the closure, so creating a window does not reach back into the fixture
  // from the loop's thread.
  parts.create_window = [key = invoke_key_](const runtime::AppHandle& app, const context::WindowConfig& config) {
    return create_window(app, config, key);
  };
  parts.page_handles_close = page_handles_close;

  runtime::Builder builder;
  builder.register_module(test_module());
  auto built = runtime::App::build(std::move(builder), std::move(parts));
  ASSERT_TRUE(built.has_value()) << built.error();
  app_ = std::make_unique<runtime::App>(std::move(*built));
  loop_ = std::thread([this] { app_->run(); });
  // The page address is set for web view "main", so the test thread first waits for the backend to
  // be ready.
  ASSERT_TRUE(backend_->wait_until_ready());
  backend_->set_page_url("main", local_page);
}

void BridgeApp::TearDown() {
  // There is no application when setup stopped early, and then no loop thread either.
  if (!app_) return;
  app_->handle().request_exit(0);
  // The loop's thread uses app_, so it must end before the fixture's members are destroyed;
  // destroying a thread that is still joinable would end the process.
  if (loop_.joinable()) loop_.join();
}

// The ids 11 and 22 are the same ones message_text uses, so replies on both routes can be checked
// for the same numbers.
platform::HeaderList BridgeApp::page_headers(const std::string& origin) const {
  return {{"Content-Type", "application/json"},
          {"Shell-Callback", "11"},
          {"Shell-Error", "22"},
          {"Shell-Invoke-Key", invoke_key_},
          {"Origin", origin}};
}

// Returns without waiting, so a test can have several requests under way or choose its own time
// limit.
std::shared_future<platform::SchemeResponse> BridgeApp::post(const std::string& command,
                                                             platform::HeaderList headers, std::string body,
                                                             std::string method) {
  const std::string url =
      "http://ipc.localhost/" + base::percent_encode(command, base::PercentEncodeSet::component);
  return backend_->send_scheme_request("main", "ipc", {std::move(method), url, std::move(headers), std::move(body)});
}

platform::SchemeResponse BridgeApp::answer(const std::string& command, const std::string& origin, std::string body) {
  auto response = post(command, page_headers(origin), std::move(body));
  if (response.wait_for(5s) != std::future_status::ready) {
    // The failure is not fatal: the caller gets a response with status 0 and no headers, and its
    // own checks go on.
    ADD_FAILURE() << "no answer for " << command;
    return {0, {}, {}};
  }
  return response.get();
}

std::vector<std::string> BridgeApp::scripts_after(std::size_t from, std::size_t count) {
  // The wait is for a total: with from 4 and count 2 it waits for six scripts.
  EXPECT_TRUE(backend_->wait_for_scripts("main", from + count)) << "expected " << count << " scripts";
  auto all = backend_->scripts("main");
  // Clamping from keeps the iterator within the list when the wait failed and fewer scripts exist.
  // The result may hold more than count scripts if others arrived.
  return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
}

std::vector<std::string> BridgeApp::message(const std::string& text, const std::string& page_url, std::size_t count) {
  // Counted before posting; a quick reply would otherwise be taken for an earlier script, and the
  // wait would miss it.
  const std::size_t from = script_count();
  backend_->set_page_url("main", page_url);
  backend_->post_message("main", text);
  return scripts_after(from, count);
}

std::string BridgeApp::message_text(const std::string& cmd, const std::string& payload_json,
                                    bool custom_protocol_blocked) const {
  // The payload text is parsed first so that it is nested as a JSON value and not as a quoted
  // string.
  Json message = {{"cmd", cmd},
                  {"callback", 11},
                  {"error", 22},
                  {"payload", Json::parse(payload_json)},
                  {"options", {{"customProtocolIpcBlocked", custom_protocol_blocked}}},
                  {"__SHELL_INVOKE_KEY__", invoke_key_}};
  return message.dump();
}

// Names are compared with their exact case and the first match wins. An empty value cannot be told
// from a missing header.
std::string header(const platform::SchemeResponse& response, const std::string& name) {
  for (const auto& [key, value] : response.headers) {
    if (key == name) return value;
  }
  return {};
}

}  // namespace velquor::bridge::testing
