/*
 * Turns a menu node's children into native entries and carries the user's choice back to the page.
 * native_menu and entry_of call each other to unfold nested menus. The entries are a snapshot: a
 * later change to a node shows only once the menu is built again.
 */
#include "modules/core/native_menu.h"

namespace velquor::modules::core {
namespace {

void on_chosen(const std::weak_ptr<MenuNode>& weak) {
  auto node = weak.lock();
  if (!node) return;
  // Toggled before the message goes out, so a page that asks for the state on receiving it gets
  // the new one.
  if (node->kind() == MenuKind::check) node->update([](MenuNode::Settings& s) { s.checked = !s.checked; });
  // The user's choice has no caller to report a lost message to.
  if (auto handler = node->handler()) (void)handler->send(Json(node->id()));
}

platform::MenuEntry::Kind entry_kind(const MenuNode& node, const MenuNode::Settings& settings) {
  using Kind = platform::MenuEntry::Kind;
  switch (node.kind()) {
    case MenuKind::check: return Kind::check;
    case MenuKind::menu:
    case MenuKind::submenu: return Kind::submenu;
    case MenuKind::predefined: return settings.predefined == "Separator" ? Kind::separator : Kind::predefined;
    case MenuKind::menu_item:
    case MenuKind::icon: break;
  }
  return Kind::item;
}

platform::MenuEntry entry_of(const std::shared_ptr<MenuNode>& node) {
  // One copy supplies the kind and the fields, so they agree even if the node changes meanwhile.
  const auto settings = node->settings();
  platform::MenuEntry entry;
  entry.kind = entry_kind(*node, settings);
  entry.id = node->id();
  entry.text = settings.text;
  entry.enabled = settings.enabled;
  entry.checked = settings.checked;
  entry.accelerator = settings.accelerator;
  entry.predefined = settings.predefined;
  if (settings.icon) {
    const auto& rgba = settings.icon->rgba();
    entry.icon = std::make_pair(platform::PhysicalSize{settings.icon->width(), settings.icon->height()},
                                std::string(rgba.begin(), rgba.end()));
  }
  if (holds_children(node->kind())) entry.children = native_menu(*node);
  if (entry.kind == platform::MenuEntry::Kind::item || entry.kind == platform::MenuEntry::Kind::check) {
    // Held weakly, so a native menu still on screen does not keep a released node alive.
    entry.on_activate = [weak = std::weak_ptr<MenuNode>(node)] { on_chosen(weak); };
  }
  return entry;
}

}  // namespace

platform::MenuSpec native_menu(const MenuNode& menu) {
  platform::MenuSpec entries;
  for (const auto& child : menu.children()) entries.push_back(entry_of(child));
  return entries;
}

}  // namespace velquor::modules::core
