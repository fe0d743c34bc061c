#pragma once
// A native menu as the platform shows it: a tree of entries built from a page's menu model each
// time the menu is shown or set, so the backend keeps no link to the model.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace velquor::platform {

struct MenuEntry {
  enum class Kind { item, check, submenu, separator, predefined };
  Kind kind = Kind::item;
  std::string id;
  std::string text;  // "&" marks the mnemonic; "&&" is a plain "&"
  bool enabled = true;
  bool checked = false;                    // check items
  std::optional<std::string> accelerator;  // "CmdOrCtrl+Shift+S"
  std::string predefined;                  // the action of a predefined entry: "Copy", "CloseWindow", ...
  std::optional<std::pair<PhysicalSize, std::string>> icon;  // RGBA, 4 bytes a pixel
  std::vector<MenuEntry> children;         // submenus
  // Runs on the loop thread when the user chooses the entry (items and check items).
  std::function<void()> on_activate;
};

using MenuSpec = std::vector<MenuEntry>;

// A predefined entry does what its window can do: the backend says which actions it supports
// (the others are shown disabled) and runs them.
struct PredefinedActions {
  std::function<bool(const std::string& name)> supports;
  std::function<void(const std::string& name)> run;
};

// The predefined actions both desktop backends perform: editing in the page, and window commands.
inline constexpr const char* editing_actions[] = {"Copy", "Cut", "Paste", "SelectAll", "Undo", "Redo"};
inline constexpr const char* window_actions[] = {"Minimize", "Maximize", "Fullscreen", "CloseWindow"};

inline bool is_desktop_action(const std::string& action) {
  for (const char* name : editing_actions) {
    if (action == name) return true;
  }
  for (const char* name : window_actions) {
    if (action == name) return true;
  }
  return false;
}

}  // namespace velquor::platform
