#pragma once
// One dispatcher for both transports: invoke-key check, access gate, routing to the module.
#include <optional>
#include <string>
#include <string_view>

#include "base/url.h"
#include "runtime/app.h"
#include "runtime/invoke.h"

namespace velquor::bridge {

// The module whose fetch command passes the gate without a grant.
inline constexpr std::string_view channel_module_name = "__SHELL_CHANNEL__";

// One parsed page request.
struct BridgeRequest {
  std::string command;          // the full command key as received
  runtime::CallbackId callback = 0;
  runtime::CallbackId error = 0;
  base::Url origin;             // Origin header, or the page's current address
  runtime::RequestBody body;
  runtime::HeaderList headers;
  std::string invoke_key;
};

// Answers request through sink (now or later, from any thread), or drops it unanswered when its
// invoke key is not the run's (a line on standard error says so).
// asset_origin: where the shell's own pages live for this web view (shell_asset_origin), worked out
// once by each transport when it is made.
void dispatch(const runtime::AppHandle& app, const runtime::WebviewRef& webview, const base::Url& asset_origin,
              BridgeRequest request, runtime::ReplySink sink);

// The origin of the shell's own pages in webview: the platform's asset address, in its https form
// when the web view's window uses the https scheme.
base::Url shell_asset_origin(const runtime::AppHandle& app, const runtime::WebviewRef& webview);

// The module and command parts of a "plugin:" key; nothing for an application command key.
struct CommandKey {
  std::string_view module;
  std::string_view command;
};
std::optional<CommandKey> split_command_key(std::string_view key);

}  // namespace velquor::bridge
