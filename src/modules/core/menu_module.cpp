// The "menu" module: menus and items in the calling web view's resource table, shown natively as
// context menus, window menus and the application menu. The native menus are built from the
// model whenever they are shown or set, and again when a change to the model touches a menu bar.
#include <cmath>
#include <map>

#include "base/mutex.h"
#include "bridge/args.h"
#include "bridge/channel.h"
#include "bridge/command_table.h"
#include "modules/core/command_support.h"
#include "modules/core/menu_model.h"
#include "modules/core/modules.h"
#include "modules/core/native_menu.h"

namespace velquor::modules::core {
namespace {

using runtime::Invocation;

// The menus set as the application's menu and as each window's menu.
struct MenuBars {
  // Held just while the two members below are read or swapped; building native menus and calling
  // the backend happen after it is released, both in refresh and in the commands that set a bar.
  Mutex mutex;
  std::shared_ptr<MenuNode> app_menu GUARDED_BY(mutex);
  // Keyed by window label. Entries are written by set_as_window_menu alone, which fills the slot
  // under the same lock that creates it, so a reader does not meet an empty pointer here.
  std::map<std::string, std::shared_ptr<MenuNode>> window_menus GUARDED_BY(mutex);

  // Sets every bar that holds node again, so that a change to the model reaches the screen.
  void refresh(platform::Backend& backend, const MenuNode& node) {
    // Works on copies taken under the lock: the shared pointers keep the menus alive while their
    // trees are searched and rebuilt, even if another call swaps a bar meanwhile.
    std::shared_ptr<MenuNode> app;
    std::map<std::string, std::shared_ptr<MenuNode>> windows;
    {
      MutexLock lock(mutex);
      app = app_menu;
      windows = window_menus;
    }
    // contains counts the menu itself as well as its descendants, so appending to the top menu and
    // renaming an item deep in a submenu both lead here. A node placed in several bars causes each
    // of them to be set again.
    if (app && app->contains(node)) backend.set_application_menu(native_menu(*app));
    for (const auto& [window, menu] : windows) {
      if (menu->contains(node)) backend.set_window_menu(window, native_menu(*menu));
    }
  }
};

// Channels named in a menu's options belong to the web view that made the call.
ChannelBinder channel_binder(const runtime::AppHandle& app, const runtime::WebviewRef& webview) {
  // Captures copies, so the binder does not depend on the invocation that supplied the web view.
  return [app, webview](runtime::CallbackId id) { return bridge::page_channel(app, webview, id); };
}

// "at" of a popup: {"x", "y"} or {"Physical": {"x", "y"}} in physical pixels of the window's
// client area, or {"Logical": {"x", "y"}} scaled by the window's factor; absent: at the pointer.
Result<std::optional<platform::PhysicalPosition>, runtime::ShellError> popup_position(const std::optional<Json>& at,
                                                                                     double scale) {
  // An empty optional is a success here and differs from the error result below: it tells popup
  // that no position was given.
  if (!at || at->is_null()) return std::optional<platform::PhysicalPosition>();
  const Json* point = &*at;
  double factor = 1.0;
  // The wrapper is recognised by being the single member of its object; {"x", "y"} has two members
  // and falls through with a factor of 1. An unwrapped point is therefore taken as physical
  // pixels.
  if (at->is_object() && at->size() == 1 && (at->contains("Physical") || at->contains("Logical"))) {
    factor = at->contains("Logical") ? scale : 1.0;
    // Points into the caller's Json, without a copy; at outlives every use of point in this
    // function.
    point = &at->begin().value();
  }
  // The order matters: contains is asked before [] reads the member, because [] on a const Json
  // requires the key to exist. After this check the coordinate lambda can read both members as
  // numbers.
  if (!point->is_object() || !point->contains("x") || !point->contains("y") || !(*point)["x"].is_number() ||
      !(*point)["y"].is_number()) {
    return make_unexpected(runtime::ShellError::menu("invalid position " + at->dump()));
  }
  auto coordinate = [&](const char* name) {
    // Scales first and rounds last. With a scale of 1.5, {"Logical": {"x": 10.5, "y": 20}} gives
    // 15.75 and 30, so the position is 16, 30; the same numbers under "Physical" give 11 and 20,
    // as lround rounds halves away from zero.
    return static_cast<std::int32_t>(std::lround((*point)[name].get<double>() * factor));
  };
  return std::optional<platform::PhysicalPosition>(platform::PhysicalPosition{coordinate("x"), coordinate("y")});
}

// Turns "there was no menu before" into a null answer for the two commands that set a bar.
Json optional_pair(const std::shared_ptr<MenuNode>& node) { return node ? node->pair_json() : Json(); }

// What a command on one existing node receives.
struct Target {
  // The references point at locals and parameters of the running command, so an action must finish
  // with its Target before it returns and must not store it for later work.
  const runtime::AppHandle& app;
  Invocation& invocation;
  const bridge::Args& args;
  MenuBuilder& builder;
  // A shared pointer, so the node stays alive for the whole command whatever happens to its
  // resource id.
  std::shared_ptr<MenuNode> node;
};

// A command on the node named by "rid" (and "kind" unless fixed): the lookup fails with the
// resource text, a node of a kind the command does not serve with a menu error.
// Commands that change the model; a menu bar that shows the node is set again after them.
bool changes_model(std::string_view command) {
  // A new command that alters a node has to be listed here under its exact name; otherwise on_node
  // treats it as a query and a menu bar keeps showing the old state.
  for (std::string_view name : {"append", "prepend", "insert", "remove", "remove_at", "set_text", "set_enabled",
                                "set_checked", "set_accelerator", "set_icon"}) {
    if (name == command) return true;
  }
  return false;
}

// Wraps action in the steps shared by all commands on one node: read "rid" and "kind", look the
// node up in the caller's table, check that the kind is served, then run action. With a fixed_kind
// the page need not send "kind", and serves can accept anything because lookup has already matched
// the kind.
bridge::Command on_node(const runtime::AppHandle& app, std::shared_ptr<MenuBars> bars, std::string command,
                        std::optional<MenuKind> fixed_kind, bool (*serves)(MenuKind), std::function<void(Target&)> action) {
  // Worked out once at registration, and before the lambda's capture list moves command away.
  const bool refresh = changes_model(command);
  return [app, bars, refresh, command = std::move(command), fixed_kind, serves, action](Invocation& invocation) {
    bridge::Args args(invocation, command);
    auto rid = take(invocation, args.required<runtime::ResourceId>("rid"));
    if (!rid) return;
    // The fallback to menu is a placeholder: without a fixed kind it is overwritten by the page's
    // argument or the command ends.
    MenuKind kind = fixed_kind.value_or(MenuKind::menu);
    if (!fixed_kind) {
      auto given = take(invocation, args.required<MenuKind>("kind"));
      if (!given) return;
      kind = *given;
    }
    // Built for each call, because both the resource table and the channel binding belong to the
    // web view that is calling.
    MenuBuilder builder(*app.webview_resources(invocation.webview.label), channel_binder(app, invocation.webview));
    auto node = builder.lookup(*rid, kind);
    if (!node) return invocation.resolver.reject_text(node.error().text);
    // Runs after lookup, so kind is known to be the node's real kind and not merely what the page
    // claimed. Sending "append" for an existing check item ends here with "Check does not support
    // `append`".
    if (!serves(kind)) {
      return invocation.resolver.reject_text(
          runtime::ShellError::menu(fmt::format("{} does not support `{}`", menu_kind_name(kind), command)).text);
    }
    // Queries, popup and the commands that set a bar themselves answer straight through the
    // original resolver.
    if (!refresh) {
      Target target{app, invocation, args, builder, *node};
      return action(target);
    }
    // The page hears the answer once the bars show the change: held back until they are set.
    const runtime::Resolver answer = invocation.resolver;
    // Shared ownership because the replacement resolver keeps its own reference to the slot. It
    // stays empty until action answers, which the model-changing actions do before they return.
    auto held = std::make_shared<std::optional<runtime::BridgeReply>>();
    // Swapped before Target is made, so every answer given through target.invocation, rejections
    // included, lands in held. An action that answered after returning would find its reply no
    // longer forwarded.
    invocation.resolver = runtime::Resolver([held](runtime::BridgeReply reply) { *held = std::move(reply); });
    Target target{app, invocation, args, builder, *node};
    action(target);
    // Runs whether action succeeded or not, since a list of items may have been partly inserted
    // before one was refused. The node passed is the container or item the command addressed, so
    // after a removal it is still found in the bar although the child is gone.
    bars->refresh(app.backend(), **node);
    if (*held) answer.respond(std::move(**held));
  };
}

// These predicates are plain functions because on_node takes serves as a function pointer. This
// one goes with commands whose kind is fixed.
bool any_kind(MenuKind) { return true; }
bool container(MenuKind kind) { return holds_children(kind); }
bool with_text(MenuKind kind) { return kind != MenuKind::menu; }
// Narrower than with_text: a predefined item's text can be read and set, but its enabled state is
// not offered.
bool with_state(MenuKind kind) { return kind != MenuKind::menu && kind != MenuKind::predefined; }
bool with_accelerator(MenuKind kind) {
  return kind == MenuKind::menu_item || kind == MenuKind::check || kind == MenuKind::icon;
}
bool icon_item(MenuKind kind) { return kind == MenuKind::icon; }

// append, prepend and insert: the items go in at the position the command chooses.
void add_items(Target& target, std::optional<std::size_t> position) {
  // An empty position means append. The command's own position argument has been read by then, so
  // a call reaching this point lacks at most its items.
  auto items = take(target.invocation, target.args.required<Json>("items"));
  if (!items) return;
  auto nodes = target.builder.items(*items);
  if (!nodes) return target.invocation.resolver.reject_text(nodes.error().text);
  // SIZE_MAX stands for the end, as insert places anything past the last child there. It also
  // marks the append case for the loop below.
  std::size_t at = position.value_or(SIZE_MAX);
  for (auto& node : *nodes) {
    if (auto inserted = target.node->insert(at, node); !inserted) {
      return target.invocation.resolver.reject_text(inserted.error().text);
    }
    // Moves on so that several items keep their given order: prepending [A, B] puts A at 0 and B
    // at 1, where a fixed 0 would give B, A. The append marker must not be incremented, as it
    // would wrap to 0 and send the next item to the front.
    if (at != SIZE_MAX) ++at;
  }
  target.invocation.resolver.resolve_null();
}

void new_node(const runtime::AppHandle& app, Invocation& invocation) {
  bridge::Args args(invocation, "new");
  auto kind = take(invocation, args.required<MenuKind>("kind"));
  if (!kind) return;
  // take yields two layers: an empty outer optional means the call has been rejected, an empty
  // inner one that the page left the argument out. The same pattern recurs below for "handler",
  // "window", "at", "accelerator" and "icon".
  auto options = take(invocation, args.optional<Json>("options"));
  if (!options) return;
  auto handler = take(invocation, args.optional<bridge::ChannelRef>("handler"));
  if (!handler) return;
  // All arguments are read before anything is built, so a malformed "handler" does not leave a new
  // node in the resource table.
  MenuBuilder builder(*app.webview_resources(invocation.webview.label), channel_binder(app, invocation.webview));
  auto node = builder.make(*kind, options->value_or(Json()));
  if (!node) return invocation.resolver.reject_text(node.error().text);
  // The separate "handler" argument is applied after make has read the options, which may name a
  // handler of their own.
  if (*handler) (*node)->set_handler(bridge::page_channel(app, invocation.webview, (*handler)->id));
  invocation.resolver.resolve((*node)->pair_json());
}

bool window_exists(const runtime::AppHandle& app, const std::string& window) {
  // The backend is the authority on which windows exist; this module keeps no list of its own.
  return app.backend().window_state(window).has_value();
}

// The "window" argument (default: the caller's window); nothing after rejecting the call.
std::optional<std::string> chosen_window(Target& target) {
  auto window = take(target.invocation, target.args.optional<std::string>("window"));
  if (!window) return std::nullopt;
  auto label = window->value_or(target.invocation.webview.window_label);
  // Checked before the label is handed on, so callers neither show a popup nor store a menu for a
  // window the backend does not know.
  if (!window_exists(target.app, label)) {
    target.invocation.resolver.reject_text(runtime::ShellError::window_not_found().text);
    return std::nullopt;
  }
  return label;
}

bridge::CommandList menu_commands(const runtime::AppHandle& app) {
  // One MenuBars for the whole command list, shared through the captures: the commands that set a
  // bar and those that change a node have to see the same object for refresh to work.
  auto bars = std::make_shared<MenuBars>();
  const auto no_kind = std::optional<MenuKind>();
  bridge::CommandList commands;
  commands.emplace_back("new", [app](Invocation& inv) { new_node(app, inv); });
  commands.emplace_back("create_default", [app](Invocation& inv) {
    // No channel binder is needed, as the default menu takes no options from the page.
    MenuBuilder builder(*app.webview_resources(inv.webview.label));
    inv.resolver.resolve(builder.default_menu()->pair_json());
  });
  commands.emplace_back("append", on_node(app, bars, "append", no_kind, container,
                                          [](Target& t) { add_items(t, std::nullopt); }));
  commands.emplace_back("prepend", on_node(app, bars, "prepend", no_kind, container, [](Target& t) { add_items(t, 0); }));
  commands.emplace_back("insert", on_node(app, bars, "insert", no_kind, container, [](Target& t) {
                          // Read before add_items so that a missing position ends the call with no
                          // item built.
                          auto position = take(t.invocation, t.args.required<std::uint64_t>("position"));
                          if (position) add_items(t, static_cast<std::size_t>(*position));
                        }));
  commands.emplace_back("remove", on_node(app, bars, "remove", no_kind, container, [](Target& t) {
                          auto item = take(t.invocation, t.args.required<Json>("item"));
                          if (!item) return;
                          auto child = t.builder.item(*item);
                          if (!child || !item->is_array()) {
                            return t.invocation.resolver.reject_text(
                                child ? runtime::ShellError::menu("expected [rid, kind] of an item").text
                                      : child.error().text);
                          }
                          // Looks at direct children only; an item inside a submenu has to be
                          // removed through that submenu.
                          if (!t.node->remove(**child)) {
                            return t.invocation.resolver.reject_text(
                                runtime::ShellError::menu("the item is not in this menu").text);
                          }
                          t.invocation.resolver.resolve_null();
                        }));
  commands.emplace_back("remove_at", on_node(app, bars, "remove_at", no_kind, container, [](Target& t) {
                          auto position = take(t.invocation, t.args.required<std::uint64_t>("position"));
                          if (!position) return;
                          auto removed = t.node->remove_at(static_cast<std::size_t>(*position));
                          // The answer carries the kind as well as the rid, because the page must
                          // send both to address the node in later calls. When nothing was removed
                          // the answer is null, not an error.
                          t.invocation.resolver.resolve(removed ? removed->triple_json() : Json());
                        }));
  commands.emplace_back("items", on_node(app, bars, "items", no_kind, container, [](Target& t) {
                          Json list = Json::array();
                          for (const auto& child : t.node->children()) list.push_back(child->triple_json());
                          t.invocation.resolver.resolve(list);
                        }));
  commands.emplace_back("get", on_node(app, bars, "get", no_kind, container, [](Target& t) {
                          auto id = take(t.invocation, t.args.required<std::string>("id"));
                          if (!id) return;
                          auto found = t.node->find(*id);
                          // An id that matches no descendant is answered with null, so the page
                          // can test for an item without handling a rejection.
                          t.invocation.resolver.resolve(found ? found->triple_json() : Json());
                        }));
  commands.emplace_back("popup", on_node(app, bars, "popup", no_kind, container, [](Target& t) {
                          auto at = take(t.invocation, t.args.optional<Json>("at"));
                          if (!at) return;
                          auto window = chosen_window(t);
                          if (!window) return;
                          auto state = t.app.backend().window_state(*window);
                          // The scale belongs to the window the menu opens in, which may differ
                          // from the caller's. Should the window disappear after chosen_window
                          // looked it up, the factor falls back to 1.
                          auto position = popup_position(*at, state ? state->scale_factor : 1.0);
                          if (!position) return t.invocation.resolver.reject_text(position.error().text);
                          t.app.backend().popup_menu(*window, native_menu(*t.node), *position);
                          t.invocation.resolver.resolve_null();
                        }));
  commands.emplace_back("set_as_app_menu", on_node(app, bars, "set_as_app_menu", MenuKind::menu, any_kind,
                                                   [bars](Target& t) {
                                                     std::shared_ptr<MenuNode> previous;
                                                     {
                                                       MutexLock lock(bars->mutex);
                                                       // Stored before the native menu is set, and the old
                                                       // menu is taken out under the same lock, so two
                                                       // competing calls cannot both report the same
                                                       // predecessor.
                                                       previous = std::exchange(bars->app_menu, t.node);
                                                     }
                                                     t.app.backend().set_application_menu(native_menu(*t.node));
                                                     t.invocation.resolver.resolve(optional_pair(previous));
                                                   }));
  commands.emplace_back("set_as_window_menu", on_node(app, bars, "set_as_window_menu", MenuKind::menu, any_kind,
                                                      [bars](Target& t) {
                                                        // The window is settled first: an unknown label
                                                        // rejects the call while the stored menus are still
                                                        // untouched.
                                                        auto window = chosen_window(t);
                                                        if (!window) return;
                                                        std::shared_ptr<MenuNode> previous;
                                                        {
                                                          MutexLock lock(bars->mutex);
                                                          // For a window without a menu, [] creates an empty
                                                          // slot and exchange fills it at once, so previous is
                                                          // null and the page receives null.
                                                          previous = std::exchange(bars->window_menus[*window], t.node);
                                                        }
                                                        t.app.backend().set_window_menu(*window, native_menu(*t.node));
                                                        t.invocation.resolver.resolve(optional_pair(previous));
                                                      }));
  commands.emplace_back("text", on_node(app, bars, "text", no_kind, with_text, [](Target& t) {
                          t.invocation.resolver.resolve(t.node->settings().text);
                        }));
  commands.emplace_back("set_text", on_node(app, bars, "set_text", no_kind, with_text, [](Target& t) {
                          auto text = take(t.invocation, t.args.required<std::string>("text"));
                          if (!text) return;
                          t.node->update([&](MenuNode::Settings& s) { s.text = *text; });
                          t.invocation.resolver.resolve_null();
                        }));
  commands.emplace_back("is_enabled", on_node(app, bars, "is_enabled", no_kind, with_state, [](Target& t) {
                          t.invocation.resolver.resolve(t.node->settings().enabled);
                        }));
  commands.emplace_back("set_enabled", on_node(app, bars, "set_enabled", no_kind, with_state, [](Target& t) {
                          auto enabled = take(t.invocation, t.args.required<bool>("enabled"));
                          if (!enabled) return;
                          t.node->update([&](MenuNode::Settings& s) { s.enabled = *enabled; });
                          t.invocation.resolver.resolve_null();
                        }));
  // The fixed kind means a rid of any other kind fails in lookup with the invalid resource id
  // text, and the page need not send "kind".
  commands.emplace_back("is_checked", on_node(app, bars, "is_checked", MenuKind::check, any_kind, [](Target& t) {
                          t.invocation.resolver.resolve(t.node->settings().checked);
                        }));
  commands.emplace_back("set_checked", on_node(app, bars, "set_checked", MenuKind::check, any_kind, [](Target& t) {
                          auto checked = take(t.invocation, t.args.required<bool>("checked"));
                          if (!checked) return;
                          t.node->update([&](MenuNode::Settings& s) { s.checked = *checked; });
                          t.invocation.resolver.resolve_null();
                        }));
  commands.emplace_back("set_accelerator", on_node(app, bars, "set_accelerator", no_kind, with_accelerator, [](Target& t) {
                          auto accelerator = take(t.invocation, t.args.optional<std::string>("accelerator"));
                          if (!accelerator) return;
                          // Assigns the optional as it is, so leaving "accelerator" out clears the
                          // shortcut set earlier.
                          t.node->update([&](MenuNode::Settings& s) { s.accelerator = *accelerator; });
                          t.invocation.resolver.resolve_null();
                        }));
  commands.emplace_back("set_icon", on_node(app, bars, "set_icon", no_kind, icon_item, [](Target& t) {
                          auto icon = take(t.invocation, t.args.optional<Json>("icon"));
                          if (!icon) return;
                          // Stays null when the page gives no icon, and the update below then
                          // removes the current one.
                          std::shared_ptr<Image> image;
                          if (*icon) {
                            auto made = t.builder.icon(**icon);
                            // The image is made before the node is touched, so a refused icon
                            // leaves the old one in place.
                            if (!made) return t.invocation.resolver.reject_text(made.error().text);
                            image = *made;
                          }
                          t.node->update([&](MenuNode::Settings& s) { s.icon = image; });
                          t.invocation.resolver.resolve_null();
                        }));
  // Menus of the macOS application bar: accepted, with nothing to do on this platform.
  for (const char* name : {"set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp"}) {
    // The shared checks of on_node still apply: a rid that does not name a submenu is rejected
    // even though the command itself does nothing.
    commands.emplace_back(name, on_node(app, bars, name, MenuKind::submenu, any_kind,
                                        [](Target& t) { t.invocation.resolver.resolve_null(); }));
  }
  return commands;
}

}  // namespace

runtime::Module menu_module() { return bridge::make_module("menu", menu_commands); }

}  // namespace velquor::modules::core
