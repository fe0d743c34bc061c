#include "bridge/dispatch.h"

#include <cstdio>

#include <fmt/format.h>

#include "bridge/json_reader.h"
#include "bridge/scripts/init_script.h"

namespace velquor::bridge {
namespace {

constexpr std::string_view module_prefix = "plugin:";

bool window_uses_https(const runtime::AppHandle& app, const std::string& window) {
  for (const auto& config : app.context().config.windows) {
    if (config.label == window) return config.use_https_scheme;
  }
  return false;
}

// The caller's class comes from what the engine reports about the sending document (the Origin
// header, or the address captured with the message), never from anything the page put in the
// payload.
context::CallerOrigin caller_origin(const runtime::AppHandle& app, const base::Url& asset_origin,
                                    const base::Url& origin) {
  return context::classify_origin(origin, asset_origin,
                                  [&app](std::string_view name) { return app.is_registered_protocol(name); });
}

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

}  // namespace

std::optional<CommandKey> split_command_key(std::string_view key) {
  if (!key.starts_with(module_prefix)) return std::nullopt;
  const std::string_view rest = key.substr(module_prefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return CommandKey{rest, {}};
  const std::string_view after = rest.substr(bar + 1);
  return CommandKey{rest.substr(0, bar), after.substr(0, after.find('|'))};
}

base::Url shell_asset_origin(const runtime::AppHandle& app, const runtime::WebviewRef& webview) {
  return context::asset_origin(app.profile().asset_base, window_uses_https(app, webview.window_label));
}

void dispatch(const runtime::AppHandle& app, const runtime::WebviewRef& webview, const base::Url& asset_origin,
              BridgeRequest request, runtime::ReplySink sink) {
  if (request.invoke_key != app.invoke_key()) {
    // The run's key is not written out: whoever reads this stream need not learn it.
    std::fputs(fmt::format("__SHELL_INVOKE_KEY__ expected {} but received {}\n", "the run's key",
                           printable(shown_text(request.invoke_key)))
                   .c_str(),
               stderr);
    return;
  }
  const auto origin = caller_origin(app, asset_origin, request.origin);
  const std::string key = std::move(request.command);
  runtime::Invocation invocation{webview, {}, std::move(request.body), std::move(request.headers),
                                 std::nullopt, runtime::Resolver(std::move(sink))};

  auto [grants, app_manifest_present] = app.check_access(key, webview.window_label, webview.label, origin);
  const auto parts = split_command_key(key);

  const bool check_skipped =
      !parts && origin.kind == context::CallerOrigin::Kind::local && !app_manifest_present;
  if (!check_skipped) {
    if (!grants && key != fetch_channel_data_command) {
      invocation.resolver.reject_text(fmt::format("Command {} not allowed by ACL", shown_text(key)));
      return;
    }
    invocation.grants = std::move(grants);
  }

  if (!parts) {
    // The program defines no application commands: the application's handler declines them all.
    invocation.resolver.reject_text(fmt::format("Command {} not found", shown_text(key)));
    return;
  }
  invocation.command = std::string(parts->command);
  // Declining modules leave the resolver untouched, so it is still ours to answer with.
  runtime::Resolver resolver = invocation.resolver;
  const auto handled = app.modules().handle(parts->module, invocation);
  if (!handled) {
    resolver.reject_text(fmt::format("plugin {} not found", shown_text(parts->module)));
  } else if (!*handled) {
    resolver.reject_text(fmt::format("Command {} not found", shown_text(parts->command)));
  }
}

}  // namespace velquor::bridge
