#pragma once
// The menu model a page builds: menus, submenus and items held by resource id. It keeps every
// answer a page can ask for; the native menus shown from it are built afresh (native_menu.h).
//
// JSON forms:
//   kind       "Menu", "MenuItem", "Predefined", "Submenu", "Check" or "Icon"
//   options    {"id"?: text, "text"?: text, "enabled"?: bool, "checked"?: bool,
//               "accelerator"?: text|null, "icon"?: image|null, "item"?: predefined,
//               "items"?: [item...], "handler"?: channel}
//   channel    "__CHANNEL__:" and a page callback id; it receives the item's id each time the
//              user chooses the item
//   predefined "Separator", "Copy", "Cut", "Paste", "SelectAll", "Undo", "Redo", "Minimize",
//              "Maximize", "Fullscreen", "Hide", "HideOthers", "ShowAll", "CloseWindow", "Quit",
//              "About", "Services", "BringAllToFront", or {"About": {...}} (the name as its key)
//   image      an image's resource id, or {"rgba": [bytes], "width": n, "height": n}
//   item       [rid, kind] or [rid, id, kind] naming an existing object, or the options of a new one whose kind
//              follows its members: "item" Predefined, "items" Submenu, "checked" Check,
//              "icon" Icon, otherwise MenuItem
//   answers    new and create_default [rid, id]; items, get and remove_at [rid, id, kind]
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/mutex.h"
#include "base/result.h"
#include "bridge/args.h"
#include "bridge/channel.h"
#include "modules/core/image.h"
#include "runtime/resources.h"
#include "runtime/shell_error.h"

namespace velquor::modules::core {

enum class MenuKind { menu, menu_item, predefined, submenu, check, icon };

std::string_view menu_kind_name(MenuKind kind);
std::optional<MenuKind> menu_kind_from_name(std::string_view name);
// Menus and submenus hold children.
inline bool holds_children(MenuKind kind) { return kind == MenuKind::menu || kind == MenuKind::submenu; }

class MenuNode : public runtime::Resource {
 public:
  MenuNode(MenuKind kind, std::string id) : kind_(kind), id_(std::move(id)) {}

  MenuKind kind() const { return kind_; }
  const std::string& id() const { return id_; }
  runtime::ResourceId rid() const { return rid_; }
  void set_rid(runtime::ResourceId rid) { rid_ = rid; }

  struct Settings {
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::optional<std::string> accelerator;
    std::shared_ptr<Image> icon;
    std::string predefined;  // the predefined item's name
  };
  Settings settings() const;
  void update(const std::function<void(Settings&)>& change);

  std::vector<std::shared_ptr<MenuNode>> children() const;
  // Inserts at position (the end when past it); "menu error: ..." when child would contain this.
  Result<void, runtime::ShellError> insert(std::size_t position, std::shared_ptr<MenuNode> child);
  // Whether child was one of the children (it is then removed).
  bool remove(const MenuNode& child);
  std::shared_ptr<MenuNode> remove_at(std::size_t position);
  // The first node with id among the descendants, depth first.
  std::shared_ptr<MenuNode> find(const std::string& id) const;
  // Whether node is this one or one of its descendants.
  bool contains(const MenuNode& node) const;

  // [rid, id] and [rid, id, kind].
  Json pair_json() const;
  Json triple_json() const;

  // The page channel for activations, kept as long as the node lives.
  void set_handler(std::shared_ptr<bridge::Channel> handler);
  std::shared_ptr<bridge::Channel> handler() const;

 private:
  const MenuKind kind_;
  const std::string id_;
  runtime::ResourceId rid_ = 0;
  mutable Mutex mutex_;
  Settings settings_ GUARDED_BY(mutex_);
  std::vector<std::shared_ptr<MenuNode>> children_ GUARDED_BY(mutex_);
  std::shared_ptr<bridge::Channel> handler_ GUARDED_BY(mutex_);
};

// Binds a channel argument to the web view that made the call.
using ChannelBinder = std::function<std::shared_ptr<bridge::Channel>(runtime::CallbackId)>;

// Builds nodes from their JSON forms and puts each into table.
class MenuBuilder {
 public:
  // Without bind, "handler" options are not read.
  explicit MenuBuilder(runtime::ResourceTable& table, ChannelBinder bind = {})
      : table_(table), bind_(std::move(bind)) {}

  Result<std::shared_ptr<MenuNode>, runtime::ShellError> make(MenuKind kind, const Json& options);
  // An item of an append, prepend or insert: an existing object or a new one.
  Result<std::shared_ptr<MenuNode>, runtime::ShellError> item(const Json& item);
  // Items given as one item or a list of them.
  Result<std::vector<std::shared_ptr<MenuNode>>, runtime::ShellError> items(const Json& items);
  // The node under rid if it has kind; otherwise "The resource id {} is invalid.".
  Result<std::shared_ptr<MenuNode>, runtime::ShellError> lookup(runtime::ResourceId rid, MenuKind kind);
  Result<std::shared_ptr<Image>, runtime::ShellError> icon(const Json& value);
  // The application menu of a desktop program: File, Edit, View, Window and Help.
  std::shared_ptr<MenuNode> default_menu();

 private:
  std::shared_ptr<MenuNode> add(MenuKind kind, std::string id);
  std::shared_ptr<MenuNode> predefined(const std::string& name);

  runtime::ResourceTable& table_;
  ChannelBinder bind_;
};

}  // namespace velquor::modules::core

template <>
struct velquor::bridge::ArgDecoder<velquor::modules::core::MenuKind> {
  static Result<velquor::modules::core::MenuKind, std::string> decode(const Json& value);
};
