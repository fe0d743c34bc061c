#pragma once
// GTK menus built from a MenuSpec: context menus and menu bars. Choosing an item runs its
// on_activate; a predefined entry runs the window's own action for it, and is shown insensitive
// when the window has none.
#include <functional>
#include <string>

#include <gtk/gtk.h>

#include "platform/menu.h"

namespace velquor::platform::gtk {

// A GtkMenu (floating reference) holding entries.
GtkWidget* build_menu(const MenuSpec& entries, const PredefinedActions& actions, GtkAccelGroup* accelerators);
// A GtkMenuBar (floating reference); each submenu entry becomes one of its menus. Accelerators go
// to accelerators, which belongs to the window.
GtkWidget* build_menu_bar(const MenuSpec& entries, const PredefinedActions& actions, GtkAccelGroup* accelerators);

// "&" mnemonics as GTK writes them: "&File" -> "_File", "&&" -> "&", "_" -> "__".
std::string gtk_mnemonic_text(const std::string& text);
// An accelerator such as "CmdOrCtrl+Shift+S" as GTK's key and modifiers; false when it names no key.
bool parse_accelerator(const std::string& accelerator, guint& key, GdkModifierType& modifiers);

}  // namespace velquor::platform::gtk
