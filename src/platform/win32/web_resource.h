#pragma once
// The shell's custom schemes on WebView2. The engine cannot register new schemes for http pages,
// so each scheme NAME is served at http://NAME.localhost/ by intercepting web-resource requests;
// the handler sees the address in the scheme's own form, NAME://localhost/..., as on Linux.
#include <map>
#include <optional>
#include <string>

#include "platform/types.h"
#include "platform/loop_access.h"
#include "platform/win32/webview2_sdk.h"

namespace velquor::platform::win32 {

// "http://NAME.localhost/rest" -> ("NAME", "NAME://localhost/rest") for a NAME in schemes.
std::optional<std::pair<std::string, std::string>> route_address(
    const std::string& url, const std::map<std::string, SchemeHandler>& schemes);

// The filter that makes the engine hand requests for scheme NAME to the shell.
std::wstring resource_filter(const std::string& scheme);

// Installs the interception of every scheme of schemes on webview. Answers are built with
// environment and completed on the loop thread; owner going away drops the pending ones.
void intercept_schemes(ICoreWebView2* webview, ICoreWebView2Environment* environment,
                       std::map<std::string, SchemeHandler> schemes, LivenessWatch owner,
                       LoopAccess loop);

}  // namespace velquor::platform::win32
