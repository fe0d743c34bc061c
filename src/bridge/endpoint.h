#pragma once
// One web view's side of the bridge: what its scheme handler and its message handler both hold.
#include <string>

#include "base/url.h"
#include "runtime/invoke.h"

namespace velquor::bridge {

// Fixed when the web view's bridge is attached, then only read (from any thread).
struct Endpoint {
  runtime::WebviewRef webview;
  base::Url asset_origin;  // where the shell's own pages live for this web view (context::asset_origin)
  std::string invoke_key;  // the run's key: every request from the web view's pages must carry it
};

}  // namespace velquor::bridge
