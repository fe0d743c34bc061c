#pragma once
// The native form of a page's menu, built afresh each time the menu is shown or set.
#include "modules/core/menu_model.h"
#include "platform/menu.h"

namespace velquor::modules::core {

// The entries of menu's children, depth first. Choosing an item sends the item's id (a JSON
// string) on the item's handler channel; a check item first turns its checked state over, as the
// native menu shows it. An entry whose node has been released does nothing.
platform::MenuSpec native_menu(const MenuNode& menu);

}  // namespace velquor::modules::core
