#pragma once
// Keyboard shortcuts as menus write them ("CmdOrCtrl+Shift+S", "Alt+F4", "Ctrl++"), read once
// here so that each backend only maps the key to its own key codes.
#include <optional>
#include <string>
#include <string_view>

namespace velquor::platform {

struct Accelerator {
  bool control = false;  // also "CmdOrCtrl": these systems have no Command key
  bool shift = false;
  bool alt = false;
  bool super = false;
  // One character in lower case ("s", "1", ","), or a key name: "Plus", "Space", "Enter",
  // "Escape", "Backspace", "Delete", "Tab", "PageUp", "PageDown", or another name as written
  // ("F5", "Home", "Up").
  std::string key;
};

// Empty when a modifier is unknown or no key is named.
std::optional<Accelerator> parse_accelerator(std::string_view text);

// How a menu shows it beside an item's text: "Ctrl+Shift+S".
std::string accelerator_text(const Accelerator& accelerator);

}  // namespace velquor::platform
