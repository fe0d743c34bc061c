#pragma once
// The message transport: JSON strings posted through the web view's native message channel,
// answered by reply scripts.
#include <functional>
#include <string>

#include "base/url.h"
#include "runtime/app.h"
#include "runtime/invoke.h"

namespace velquor::bridge {

class PageInput;

// Handles one message posted by the document at sender_url (read through input, answered on the
// loop thread); asset_origin as for dispatch.
void handle_message(const runtime::AppHandle& app, const runtime::WebviewRef& webview,
                    const base::Url& asset_origin, PageInput& input, std::string message, std::string sender_url);

// The web view's native message handler (platform::WebviewSpec::on_message).
std::function<void(std::string, std::string)> make_message_handler(runtime::AppHandle app,
                                                                   runtime::WebviewRef webview,
                                                                   base::Url asset_origin);

}  // namespace velquor::bridge
