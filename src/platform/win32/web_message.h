#pragma once
// The native message channel of a WebView2 web view: strings the top document posts reach the
// shell as UTF-8 with the address of the document that posted them, in the order they came.
#include <functional>
#include <string>

#include "platform/loop_access.h"
#include "platform/win32/webview2_sdk.h"

namespace velquor::platform::win32 {

// The refusal a page is shown for a message longer than the channel takes (as on Linux).
std::string message_refusal_script(std::size_t longest);

// Hands webview's messages to on_message on the loop thread while owner lives. A short message
// is converted at once; a long one, and any that come while one is converted, on a pool thread,
// so the window goes on answering. Longer than max_page_message characters: refused unread.
void receive_web_messages(ICoreWebView2* webview, std::function<void(std::string, std::string)> on_message,
                          LivenessWatch owner, LoopAccess loop);

}  // namespace velquor::platform::win32
