#pragma once
// The message transport: JSON strings posted through the web view's native message channel,
// answered by reply scripts.
#include <functional>
#include <string>

#include "runtime/app.h"
#include "runtime/invoke.h"

namespace velquor::bridge {

// Handles one posted message from the page at page_url.
void handle_message(const runtime::AppHandle& app, const runtime::WebviewRef& webview,
                    const std::string& message, const std::string& page_url);

// The web view's native message handler (platform::WebviewSpec::on_message).
std::function<void(std::string, std::string)> make_message_handler(runtime::AppHandle app,
                                                                   runtime::WebviewRef webview);

}  // namespace velquor::bridge
