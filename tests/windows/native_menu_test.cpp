#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/win32/native_window.h"

namespace velquor::platform::win32 {
namespace {

MenuEntry item(const char* text, std::vector<std::string>& chosen, const char* name) {
  MenuEntry entry;
  entry.text = text;
  entry.on_activate = [&chosen, name] { chosen.push_back(name); };
  return entry;
}

std::wstring text_at(HMENU menu, UINT position) {
  wchar_t text[128] = {};
  GetMenuStringW(menu, position, text, 128, MF_BYPOSITION);
  return text;
}

// Holds Ctrl down in this thread's keyboard state, as a key press with it would.
void hold_control(bool down) {
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = down ? 0x80 : 0;
  SetKeyboardState(keys);
}

// The menu bar and a context menu built from the page's entries: what they show, and each way of
// choosing an entry (the bar, its accelerator, the context menu) running that entry's action.
TEST(Menus, BarAndContextMenuRunTheChosenEntry) {
  WindowSpec spec;
  spec.label = "main";
  spec.title = "menus";
  NativeWindow window(spec, [](const WindowEvent&) {});
  ASSERT_NE(window.hwnd(), nullptr);
  window.show();

  std::vector<std::string> chosen;
  MenuEntry open = item("&Open", chosen, "open");
  open.accelerator = "CmdOrCtrl+O";
  MenuEntry wrap = item("Wrap", chosen, "wrap");
  wrap.kind = MenuEntry::Kind::check;
  wrap.checked = true;
  MenuEntry print = item("Print", chosen, "print");
  print.enabled = false;
  MenuEntry separator;
  separator.kind = MenuEntry::Kind::separator;
  MenuEntry copy, fullscreen;
  copy.kind = fullscreen.kind = MenuEntry::Kind::predefined;
  copy.text = copy.predefined = "Copy";
  fullscreen.text = fullscreen.predefined = "Fullscreen";
  MenuEntry file;
  file.kind = MenuEntry::Kind::submenu;
  file.text = "&File";
  file.children = {open, separator, wrap, print, copy, fullscreen};
  const PredefinedActions actions{[](const std::string& name) { return name == "Copy"; },
                                  [&](const std::string& name) { chosen.push_back("predefined " + name); }};

  const MenuSpec bar_entries{file};
  window.set_menu_bar(&bar_entries, actions);
  HMENU bar = GetMenu(window.hwnd());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(text_at(bar, 0), L"&File");
  HMENU file_menu = GetSubMenu(bar, 0);
  ASSERT_NE(file_menu, nullptr);
  EXPECT_EQ(GetMenuItemCount(file_menu), 6);
  EXPECT_EQ(text_at(file_menu, 0), L"&Open\tCtrl+O");
  EXPECT_TRUE(GetMenuState(file_menu, 1, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_TRUE(GetMenuState(file_menu, 2, MF_BYPOSITION) & MF_CHECKED);
  EXPECT_TRUE(GetMenuState(file_menu, 3, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(file_menu, 4, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(file_menu, 5, MF_BYPOSITION) & MF_GRAYED);  // an action this window lacks

  auto choose = [&](UINT position) {
    SendMessageW(window.hwnd(), WM_COMMAND, MAKEWPARAM(GetMenuItemID(file_menu, static_cast<int>(position)), 0), 0);
  };
  choose(0);
  choose(4);
  hold_control(true);
  EXPECT_TRUE(window.press_accelerator('O'));
  EXPECT_FALSE(window.press_accelerator('P'));
  hold_control(false);
  EXPECT_FALSE(window.press_accelerator('O'));  // without Ctrl it is the page's key

  // The context menu runs a loop of its own: the second entry is picked with the keyboard.
  std::thread picker([] {
    for (int i = 0; i < 100; ++i) {
      HWND menu = FindWindowW(L"#32768", nullptr);
      if (menu != nullptr && IsWindowVisible(menu)) {
        for (WPARAM key : {VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageW(menu, WM_KEYDOWN, key, 0);
        return;
      }
      Sleep(100);
    }
  });
  window.popup(MenuSpec{open, wrap}, actions, POINT{20, 20});
  picker.join();

  EXPECT_EQ(chosen, (std::vector<std::string>{"open", "predefined Copy", "open", "wrap"}));
  window.set_menu_bar(nullptr, actions);
  EXPECT_EQ(GetMenu(window.hwnd()), nullptr);
}

}  // namespace
}  // namespace velquor::platform::win32
