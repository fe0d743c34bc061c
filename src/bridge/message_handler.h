#pragma once
// The message transport: JSON strings posted through the web view's native message channel,
// answered by reply scripts.
#include <functional>
#include <memory>
#include <string>

#include "bridge/endpoint.h"
#include "runtime/app.h"

namespace velquor::bridge {

class PageInput;

// Handles one message posted by the document at sender_url in endpoint's web view (read through
// input, answered on the loop thread).
void handle_message(const runtime::AppHandle& app, const std::shared_ptr<const Endpoint>& endpoint, PageInput& input,
                    std::string message, std::string sender_url);

// The web view's native message handler (platform::WebviewSpec::on_message).
std::function<void(std::string, std::string)> make_message_handler(runtime::AppHandle app,
                                                                   std::shared_ptr<const Endpoint> endpoint);

}  // namespace velquor::bridge
