#include "bridge/dispatch.h"

#include <cstdio>

#include <fmt/format.h>

#include "bridge/access_gate.h"
#include "bridge/json_reader.h"

namespace velquor::bridge {
namespace {

// The received key is the page's text: control characters are written as \xNN so that it cannot
// forge further lines or drive the terminal.
std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += fmt::format("\\x{:02x}", byte);
    } else {
      out += c;
    }
  }
  return out;
}

void report_key_mismatch(std::string_view received) {
  // The run's key is not written out: whoever reads this stream need not learn it.
  std::fputs(fmt::format("__SHELL_INVOKE_KEY__ expected {} but received {}\n", "the run's key",
                         printable(shown_text(received)))
                 .c_str(),
             stderr);
}

}  // namespace

void dispatch(const runtime::AppHandle& app, const Endpoint& endpoint, BridgeRequest request, runtime::ReplySink sink) {
  if (request.invoke_key != endpoint.invoke_key) {
    report_key_mismatch(request.invoke_key);
    return;
  }
  // The caller's class comes from what the engine reports about the sending document (the Origin
  // header, or the address captured with the message), never from anything the page put in the
  // payload.
  const auto caller = context::classify_origin(std::move(request.origin), endpoint.asset_origin);
  const runtime::WebviewRef& webview = endpoint.webview;
  const std::string& key = request.command;
  runtime::Resolver resolver(std::move(sink));

  auto decision = check_gate(app.context().access, key, webview.window_label, webview.label, caller);
  if (!decision.allowed) {
    resolver.reject_text(fmt::format("Command {} not allowed by ACL", shown_text(key)));
    return;
  }
  const auto parts = split_command_key(key);
  if (!parts) {
    // The program defines no application commands: the application's handler declines them all.
    resolver.reject_text(fmt::format("Command {} not found", shown_text(key)));
    return;
  }
  runtime::Invocation invocation{webview,
                                 std::string(parts->command),
                                 std::move(request.body),
                                 std::move(request.headers),
                                 std::move(decision.grants),
                                 resolver};
  // Declining modules leave the resolver untouched, so it is still ours to answer with.
  const auto handled = app.modules().handle(parts->module, invocation);
  if (!handled) {
    resolver.reject_text(fmt::format("plugin {} not found", shown_text(parts->module)));
  } else if (!*handled) {
    resolver.reject_text(fmt::format("Command {} not found", shown_text(parts->command)));
  }
}

}  // namespace velquor::bridge
