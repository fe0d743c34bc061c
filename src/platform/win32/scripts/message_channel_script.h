#pragma once
// The page's end of WebView2's message channel (`window.ipc`).
#include <cstddef>
#include <string>

namespace velquor::platform::win32 {

// The channel's script, refusing in the page a message longer than longest characters.
std::string message_channel_script(std::size_t longest);

}  // namespace velquor::platform::win32
