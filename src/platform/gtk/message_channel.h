#pragma once
// The native message channel of a web view: `window.ipc.postMessage(s)` of the top-level document,
// and nothing else, reaches the shell. The engine's message handlers are visible to every frame
// and do not say which frame posted, so the handler lives in a script world of the shell's own
// that only the top-level document's relay script uses.
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

namespace velquor::platform::gtk {

// Name of the handler in the shell's world; the signal to connect is
// "script-message-received::" followed by it.
inline constexpr const char* native_message_handler = "velquorNativeMessage";

// Registers the handler in the shell's world and adds both halves of the relay, top frame only,
// at document start. Connect to the signal before calling this.
void install_message_channel(WebKitUserContentManager* content);

// One posted string with the address of the document that posted it.
struct PostedMessage {
  std::string text;
  std::string sender_url;
};

// The posted message, or none when something else arrived.
std::optional<PostedMessage> posted_message(WebKitJavascriptResult* result);

}  // namespace velquor::platform::gtk
