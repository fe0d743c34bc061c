/*
 * Turns a menu description into Win32 menus and leads a chosen item or a pressed key back to its
 * action. build fills two tables as it walks the entries: the actions, whose index plus 100 is the
 * command id, and the shortcuts, which map a key with its modifiers to such an id. A menu choice
 * goes straight to choose, while a key goes through command_for_key first. Each build empties both
 * tables, so an id has a meaning only for the menu built last.
 */
#include "platform/win32/native_menu.h"

#include <string>
#include <utility>

#include "platform/win32/wide.h"

namespace velquor::platform::win32 {
namespace {

// Menu command ids are 16 bits, and the system's own commands start at 0xF000.
constexpr UINT first_command = 100;
constexpr UINT last_command = 0xEFFF;

// Names are compared exactly, case included, so "Enter" is found and "enter" is not.
constexpr std::pair<const char*, UINT> named_keys[] = {
    {"Plus", VK_OEM_PLUS},  {"Space", VK_SPACE},   {"Enter", VK_RETURN}, {"Escape", VK_ESCAPE},
    {"Backspace", VK_BACK}, {"Delete", VK_DELETE}, {"Tab", VK_TAB},      {"PageUp", VK_PRIOR},
    {"PageDown", VK_NEXT},  {"Home", VK_HOME},     {"End", VK_END},      {"Insert", VK_INSERT},
    {"Up", VK_UP},          {"Down", VK_DOWN},     {"Left", VK_LEFT},    {"Right", VK_RIGHT},
};

// The item's text as the menu shows it: the mnemonic "&" is the system's own, and the
// accelerator stands after a tab, right-aligned.
std::wstring item_text(const MenuEntry& entry) {
  std::string text = entry.text;
  if (entry.accelerator) {
    // An accelerator that does not parse is left out of the text, and build_level records no
    // shortcut for it either.
    if (auto accelerator = parse_accelerator(*entry.accelerator)) text += "\t" + accelerator_text(*accelerator);
  }
  return to_wide(text);
}

}  // namespace

UINT virtual_key_of(const Accelerator& accelerator) {
  const std::string& key = accelerator.key;
  if (key.size() == 1) {
    const char c = key[0];
    if (c >= 'a' && c <= 'z') return static_cast<UINT>('A' + (c - 'a'));
    if (c >= '0' && c <= '9') return static_cast<UINT>(c);
    // Other characters depend on the keyboard layout. The low byte of the result is the key; the
    // shift state in the high byte is dropped, so the accelerator's own modifiers decide.
    const SHORT scan = VkKeyScanW(static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return scan == -1 ? 0 : static_cast<UINT>(LOBYTE(scan));
  }
  for (const auto& [name, code] : named_keys) {
    if (key == name) return code;
  }
  // At most two digits may follow the F, which keeps stoi within range. "F12" gives VK_F1 + 11,
  // while "F0" and "F25" fall through to 0.
  if ((key[0] == 'F' || key[0] == 'f') && key.size() <= 3 && key.find_first_not_of("0123456789", 1) == std::string::npos) {
    const int number = std::stoi(key.substr(1));
    if (number >= 1 && number <= 24) return static_cast<UINT>(VK_F1 + number - 1);
  }
  return 0;
}

HMENU MenuCommands::build(const MenuSpec& entries, const PredefinedActions& actions, bool popup) {
  actions_.clear();
  shortcuts_.clear();
  return build_level(entries, actions, popup);
}

UINT MenuCommands::add_action(std::function<void()> action) {
  // The last index that fits is 61339, which gives id 0xEFFF. Once the table is full the result is
  // 0, which choose rejects as below first_command.
  if (actions_.size() > last_command - first_command) return 0;
  actions_.push_back(std::move(action));
  return first_command + static_cast<UINT>(actions_.size() - 1);
}

HMENU MenuCommands::build_level(const MenuSpec& entries, const PredefinedActions& actions, bool popup) {
  HMENU menu = popup ? CreatePopupMenu() : CreateMenu();
  for (const MenuEntry& entry : entries) {
    if (entry.kind == MenuEntry::Kind::separator) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    const std::wstring text = item_text(entry);
    if (entry.kind == MenuEntry::Kind::submenu) {
      // A nested level shares the same two tables, so ids stay unique across the whole menu. Once
      // attached, the child is destroyed together with its parent.
      HMENU child = build_level(entry.children, actions, true);
      AppendMenuW(menu, MF_POPUP | (entry.enabled ? 0 : MF_GRAYED), reinterpret_cast<UINT_PTR>(child), text.c_str());
      continue;
    }
    std::function<void()> action;
    bool enabled = entry.enabled;
    if (entry.kind == MenuEntry::Kind::predefined) {
      enabled = actions.supports && actions.supports(entry.predefined);
      // The lambda holds its own copies of run and the name, so the caller's PredefinedActions
      // need not outlive the build.
      if (enabled) action = [run = actions.run, name = entry.predefined] { run(name); };
    } else {
      action = entry.on_activate;
    }
    const UINT command = add_action(std::move(action));
    UINT flags = MF_STRING | (enabled ? 0 : MF_GRAYED);
    if (entry.kind == MenuEntry::Kind::check && entry.checked) flags |= MF_CHECKED;
    AppendMenuW(menu, flags, command, text.c_str());
    // Greyed entries get no shortcut, so their keys are not taken from the page.
    if (entry.accelerator && enabled && command != 0) {
      if (auto accelerator = parse_accelerator(*entry.accelerator)) {
        if (UINT key = virtual_key_of(*accelerator)) {
          shortcuts_.push_back({key, accelerator->control, accelerator->shift, accelerator->alt, accelerator->super,
                                command});
        }
      }
    }
  }
  return menu;
}

bool MenuCommands::choose(UINT id) const {
  if (id < first_command || id - first_command >= actions_.size()) return false;
  // A copy: the action may close the window, and this menu with it.
  if (auto action = actions_[id - first_command]) action();
  return true;
}

std::optional<UINT> MenuCommands::command_for_key(UINT virtual_key, bool control, bool shift, bool alt,
                                                  bool super) const {
  // When two entries share an accelerator, the one built first wins. All four modifiers must match
  // exactly: Ctrl+Shift+S does not trigger Ctrl+S.
  for (const Shortcut& shortcut : shortcuts_) {
    if (shortcut.virtual_key == virtual_key && shortcut.control == control && shortcut.shift == shift &&
        shortcut.alt == alt && shortcut.super == super) {
      return shortcut.command;
    }
  }
  return std::nullopt;
}

}  // namespace velquor::platform::win32
