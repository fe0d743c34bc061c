#pragma once
// One dispatcher for both transports: invoke-key check, access gate, routing to the module.
#include <string>
#include <string_view>

#include "base/http_header.h"
#include "base/url.h"
#include "runtime/app.h"
#include "runtime/invoke.h"

namespace velquor::bridge {

// The module whose fetch command passes the gate without a grant.
inline constexpr std::string_view channel_module_name = "__SHELL_CHANNEL__";

// One parsed page request: what dispatch reads of it. The reply's callback and error ids stay
// with the transport's sink.
struct BridgeRequest {
  std::string command;  // the full command key as received
  base::Url origin;     // Origin header, or the page's current address
  runtime::RequestBody body;
  base::HeaderList headers;
  std::string invoke_key;
};

// Answers request through sink (now or later, from any thread), or drops it unanswered when its
// invoke key is not the run's (a line on standard error says so, without the run's key).
// asset_origin: where the shell's own pages live for this web view (context::asset_origin),
// worked out once when the web view's bridge is attached.
void dispatch(const runtime::AppHandle& app, const runtime::WebviewRef& webview, const base::Url& asset_origin,
              BridgeRequest request, runtime::ReplySink sink);

}  // namespace velquor::bridge
