#pragma once
// One dispatcher for both transports: invoke-key check, access gate, routing to the module.
#include <string>
#include <string_view>

#include "base/http_header.h"
#include "base/url.h"
#include "bridge/endpoint.h"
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

// Answers request from endpoint's web view through sink (now or later, from any thread), or drops
// it unanswered when its invoke key is not endpoint's (a line on standard error says so, without
// that key).
void dispatch(const runtime::AppHandle& app, const Endpoint& endpoint, BridgeRequest request, runtime::ReplySink sink);

}  // namespace velquor::bridge
