#pragma once
// What both backends do with the shell's answer to a page's request for a new window.
#include <string>
#include <string_view>

namespace velquor::platform {

// The glue's last check before the system's handler is started: an https:, http: or mailto:
// address, never another scheme that could start a local program.
bool external_address(std::string_view url);

// The one line for standard error when a new window is refused, with the page-chosen address cut
// short and its control characters replaced.
std::string new_window_refusal_line(std::string_view url);

}  // namespace velquor::platform
