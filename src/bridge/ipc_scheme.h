#pragma once
// The custom-protocol transport: the "ipc" scheme handler of one web view.
#include "platform/types.h"
#include "runtime/app.h"
#include "runtime/invoke.h"

namespace velquor::bridge {

// Answers OPTIONS preflights, refuses other methods than POST, parses POST requests into bridge
// requests and answers them over HTTP (or not at all on an invoke-key mismatch).
platform::SchemeHandler make_ipc_scheme_handler(runtime::AppHandle app, runtime::WebviewRef webview);

}  // namespace velquor::bridge
