#pragma once
// The custom-protocol transport: the "ipc" scheme handler of one web view.
#include "base/url.h"
#include "platform/types.h"
#include "runtime/app.h"
#include "runtime/invoke.h"

namespace velquor::bridge {

// Answers OPTIONS preflights, refuses other methods than POST, parses POST requests into bridge
// requests and answers them over HTTP (or not at all on an invoke-key mismatch). asset_origin as
// for dispatch.
platform::SchemeHandler make_ipc_scheme_handler(runtime::AppHandle app, runtime::WebviewRef webview,
                                                base::Url asset_origin);

}  // namespace velquor::bridge
