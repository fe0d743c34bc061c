#pragma once
// Prepares a web view for the page bridge before it is created.
#include <string>

#include "platform/types.h"
#include "runtime/app.h"

namespace velquor::bridge {

// Adds the initialisation scripts (presence, transport with the run's invoke key, metadata, core
// bundle, the modules' page scripts in registration order), the "ipc" scheme handler (unless the
// spec already has one) and the native message handler. webview.label must be set.
void attach_bridge(const runtime::AppHandle& app, platform::WebviewSpec& webview,
                   const std::string& window_label, bool use_https_scheme);

}  // namespace velquor::bridge
