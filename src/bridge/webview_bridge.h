#pragma once
// Prepares a web view for the page bridge before it is created.
#include <string>

#include "bridge/scripts/init_script.h"
#include "platform/types.h"
#include "runtime/app.h"

namespace velquor::bridge {

// The platform's page-visible values as the bridge scripts take them, with the web view's
// https-scheme option applied (it only changes the http(s)://<scheme>.localhost form of WebView2).
// Module scripts are rendered once for every web view, so they take it without the option.
ScriptProfile script_profile(const platform::PlatformProfile& platform, bool use_https_scheme = false);

// Adds the initialisation scripts (presence, transport with invoke_key, metadata, core bundle, the
// modules' page scripts in registration order), the "ipc" scheme handler (unless the web view
// already has one) and the native message handler; both handlers hold invoke_key and accept only requests
// that carry it. webview.label must be set.
void attach_bridge(const runtime::AppHandle& app, platform::WebviewSpec& webview, const std::string& window_label,
                   bool use_https_scheme, const std::string& invoke_key);

}  // namespace velquor::bridge
