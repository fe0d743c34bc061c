#pragma once
// Win32 menus built from a MenuSpec: a window's menu bar and its context menus. Every entry that
// can be chosen gets a command id; the id a choice reports finds the entry's action again, and an
// accelerator key finds it the same way.
#include <windows.h>

#include <functional>
#include <optional>
#include <vector>

#include "platform/accelerator.h"
#include "platform/menu.h"

namespace velquor::platform::win32 {

// The actions of one menu (a bar or a context menu) by command id, with its accelerator keys.
class MenuCommands {
 public:
  // Builds the menu (a bar, or a context menu when popup is true) and records its actions, replacing
  // those recorded before. The caller owns the menu: DestroyMenu, or SetMenu hands it to a window.
  HMENU build(const MenuSpec& entries, const PredefinedActions& actions, bool popup);
  // Runs the action of a chosen command id; false when the id is not one of this menu's.
  bool choose(UINT id) const;
  // The command of an accelerator key pressed with the given modifiers, if the menu has one.
  std::optional<UINT> command_for_key(UINT virtual_key, bool control, bool shift, bool alt, bool super) const;

 private:
  struct Shortcut {
    UINT virtual_key;
    bool control, shift, alt, super;
    UINT command;
  };
  HMENU build_level(const MenuSpec& entries, const PredefinedActions& actions, bool popup);
  UINT add_action(std::function<void()> action);

  std::vector<std::function<void()>> actions_;  // command id = first_command + index
  std::vector<Shortcut> shortcuts_;
};

// The virtual-key code of an accelerator's key; 0 when Windows has no key of that name.
UINT virtual_key_of(const Accelerator& accelerator);

}  // namespace velquor::platform::win32
