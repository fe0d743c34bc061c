#include "modules/core/menu_model.h"

#include <array>

#include <fmt/format.h>

#include "base/mutex.h"

namespace velquor::modules::core {
namespace {

constexpr std::array<std::pair<MenuKind, std::string_view>, 6> kind_names{{
    {MenuKind::menu, "Menu"},
    {MenuKind::menu_item, "MenuItem"},
    {MenuKind::predefined, "Predefined"},
    {MenuKind::submenu, "Submenu"},
    {MenuKind::check, "Check"},
    {MenuKind::icon, "Icon"},
}};

// Predefined items and the text they show.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> predefined_items{{
    {"Separator", ""},        {"Copy", "Copy"},
    {"Cut", "Cut"},           {"Paste", "Paste"},
    {"SelectAll", "Select All"}, {"Undo", "Undo"},
    {"Redo", "Redo"},         {"Minimize", "Minimize"},
    {"Maximize", "Maximize"}, {"Fullscreen", "Toggle Full Screen"},
    {"Hide", "Hide"},         {"HideOthers", "Hide Others"},
    {"ShowAll", "Show All"},  {"CloseWindow", "Close Window"},
    {"Quit", "Quit"},         {"About", "About"},
    {"Services", "Services"}, {"BringAllToFront", "Bring All to Front"},
}};

// An empty text is still a hit: "Separator" gives "", while a name outside the table gives
// nothing.
std::optional<std::string_view> predefined_text(std::string_view name) {
  for (const auto& [known, text] : predefined_items) {
    if (known == name) return text;
  }
  return std::nullopt;
}

// Ids the shell gives items a page did not name.
std::string fresh_id() {
  // One counter serves the whole process and is atomic, so concurrent callers get different
  // numbers; the first id is velquor-menu-1.
  static std::atomic<std::uint64_t> counter{0};
  return fmt::format("velquor-menu-{}", counter.fetch_add(1) + 1);
}

runtime::ShellError menu_error(std::string why) { return runtime::ShellError::menu(why); }

// Separates three outcomes: a missing or null member is a success holding an empty optional, a
// member of the wrong type is an error, and anything else is the value. Callers therefore test the
// Result first and the optional inside it second.
template <class T>
Result<std::optional<T>, runtime::ShellError> field(const Json& options, const char* name) {
  auto it = options.find(name);
  if (it == options.end() || it->is_null()) return std::optional<T>{};
  try {
    return std::optional<T>(it->get<T>());
  } catch (const nlohmann::json::exception&) {
    return make_unexpected(menu_error(fmt::format("invalid value for `{}`: {}", name, it->dump())));
  }
}

// The first member present decides, so the order of the tests matters: {"items": [], "icon": 3} is
// a submenu. Only the key counts; a null value selects the kind too.
MenuKind kind_of_new_item(const Json& options) {
  if (options.contains("item")) return MenuKind::predefined;
  if (options.contains("items")) return MenuKind::submenu;
  if (options.contains("checked")) return MenuKind::check;
  if (options.contains("icon")) return MenuKind::icon;
  return MenuKind::menu_item;
}

}  // namespace

std::string_view menu_kind_name(MenuKind kind) {
  for (const auto& [known, name] : kind_names) {
    if (known == kind) return name;
  }
  return "MenuItem";
}

std::optional<MenuKind> menu_kind_from_name(std::string_view name) {
  for (const auto& [kind, known] : kind_names) {
    if (known == name) return kind;
  }
  return std::nullopt;
}

void MenuNode::set_handler(std::shared_ptr<bridge::Channel> handler) {
  MutexLock lock(mutex_);
  handler_ = std::move(handler);
}

std::shared_ptr<bridge::Channel> MenuNode::handler() const {
  MutexLock lock(mutex_);
  return handler_;
}

MenuNode::Settings MenuNode::settings() const {
  MutexLock lock(mutex_);
  return settings_;
}

void MenuNode::update(const std::function<void(Settings&)>& change) {
  MutexLock lock(mutex_);
  change(settings_);
}

std::vector<std::shared_ptr<MenuNode>> MenuNode::children() const {
  MutexLock lock(mutex_);
  return children_;
}

Result<void, runtime::ShellError> MenuNode::insert(std::size_t position, std::shared_ptr<MenuNode> child) {
  // A menu inside itself would never end (and never be freed).
  if (child->contains(*this)) return make_unexpected(menu_error("a menu cannot contain itself"));
  MutexLock lock(mutex_);
  position = std::min(position, children_.size());
  children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(position), std::move(child));
  return {};
}

bool MenuNode::remove(const MenuNode& child) {
  MutexLock lock(mutex_);
  return std::erase_if(children_, [&](const auto& node) { return node.get() == &child; }) > 0;
}

std::shared_ptr<MenuNode> MenuNode::remove_at(std::size_t position) {
  MutexLock lock(mutex_);
  if (position >= children_.size()) return nullptr;
  auto removed = children_[position];
  children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(position));
  return removed;
}

// Looks at a child and then everything below it before the next sibling, so the first of several
// equal ids wins. The starting node's own id is not compared, whereas contains does begin with the
// node itself.
std::shared_ptr<MenuNode> MenuNode::find(const std::string& id) const {
  for (const auto& child : children()) {
    if (child->id() == id) return child;
    if (auto found = child->find(id)) return found;
  }
  return nullptr;
}

bool MenuNode::contains(const MenuNode& node) const {
  if (this == &node) return true;
  for (const auto& child : children()) {
    if (child->contains(node)) return true;
  }
  return false;
}

Json MenuNode::pair_json() const { return Json::array({rid_, id_}); }
Json MenuNode::triple_json() const { return Json::array({rid_, id_, menu_kind_name(kind_)}); }

std::shared_ptr<MenuNode> MenuBuilder::add(MenuKind kind, std::string id) {
  auto node = std::make_shared<MenuNode>(kind, std::move(id));
  // The id exists only once the table has stored the node, so it is written back afterwards,
  // before the node is handed to a caller.
  node->set_rid(table_.add(node));
  return node;
}

Result<std::shared_ptr<MenuNode>, runtime::ShellError> MenuBuilder::lookup(runtime::ResourceId rid,
                                                                           MenuKind kind) {
  auto node = table_.get<MenuNode>(rid);
  // A node of another kind is reported just like a missing id, so a Check item's id cannot pass as
  // a Menu.
  if (!node || (*node)->kind() != kind) return make_unexpected(runtime::ShellError::invalid_resource(rid));
  return *node;
}

Result<std::shared_ptr<Image>, runtime::ShellError> MenuBuilder::icon(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto rid = value.get<std::uint64_t>();
    // Resource ids have 32 bits; without this test the cast would turn 4294967296 into 0 and look
    // up a different id. The number does not fit the error's parameter either, hence the 0.
    if (rid > UINT32_MAX) return make_unexpected(runtime::ShellError::invalid_resource(0));
    return table_.get<Image>(static_cast<runtime::ResourceId>(rid));
  }
  // find is called only on objects; for other JSON types end() stands for "not there", so both
  // cases share one error. A missing width or height makes at throw, which the handler below turns
  // into an icon error.
  auto rgba = value.is_object() ? value.find("rgba") : value.end();
  if (rgba == value.end()) return make_unexpected(runtime::ShellError::icon("expected an image"));
  try {
    return Image::make(rgba->get<std::vector<std::uint8_t>>(), value.at("width").get<std::uint32_t>(),
                       value.at("height").get<std::uint32_t>());
  } catch (const nlohmann::json::exception& error) {
    return make_unexpected(runtime::ShellError::icon(error.what()));
  }
}

// Checks the options before it calls add, so options that are refused leave no table entry for
// this node. Nested items are made first and attached at the end.
Result<std::shared_ptr<MenuNode>, runtime::ShellError> MenuBuilder::make(MenuKind kind, const Json& options) {
  if (!options.is_null() && !options.is_object()) {
    return make_unexpected(menu_error("the options must be an object"));
  }
  // Null options count as an empty object. The conditional yields a temporary whose life this
  // reference extends, so iterators into given stay valid throughout the function.
  const Json& given = options.is_object() ? options : Json::object();
  auto id = field<std::string>(given, "id");
  auto text = field<std::string>(given, "text");
  auto enabled = field<bool>(given, "enabled");
  auto checked = field<bool>(given, "checked");
  auto accelerator = field<std::string>(given, "accelerator");
  if (!id) return make_unexpected(id.error());
  if (!text) return make_unexpected(text.error());
  if (!enabled) return make_unexpected(enabled.error());
  if (!checked) return make_unexpected(checked.error());
  if (!accelerator) return make_unexpected(accelerator.error());
  std::optional<bridge::ChannelRef> handler;
  // Without a binder the member is skipped altogether, even when it is malformed.
  if (auto given_handler = given.find("handler"); bind_ && given_handler != given.end() && !given_handler->is_null()) {
    auto ref = bridge::ArgDecoder<bridge::ChannelRef>::decode(*given_handler);
    if (!ref) return make_unexpected(menu_error(ref.error()));
    handler = *ref;
  }

  MenuNode::Settings settings;
  settings.text = text->value_or("");
  settings.enabled = enabled->value_or(true);
  settings.checked = checked->value_or(false);
  settings.accelerator = *accelerator;
  if (kind == MenuKind::predefined) {
    auto item = given.find("item");
    std::string name;
    if (item != given.end() && item->is_string()) name = item->get<std::string>();
    // The object form carries the name as its only key: {"About": {}} gives "About". Any other
    // shape leaves name empty, which is not in the table and is refused below.
    if (item != given.end() && item->is_object() && item->size() == 1) name = item->begin().key();
    auto shown = predefined_text(name);
    if (!shown) return make_unexpected(menu_error("unknown predefined item " + (item == given.end() ? "null" : item->dump())));
    settings.predefined = name;
    // Tests whether the page gave a text, not whether it is empty: "Copy" without "text" shows
    // "Copy", but with "text": "" it stays blank.
    if (!*text) settings.text = std::string(*shown);
  }
  if (auto icon = given.find("icon"); kind == MenuKind::icon && icon != given.end() && !icon->is_null()) {
    auto image = this->icon(*icon);
    if (!image) return make_unexpected(image.error());
    settings.icon = *image;
  }
  std::vector<std::shared_ptr<MenuNode>> children;
  if (auto list = given.find("items"); holds_children(kind) && list != given.end()) {
    auto made = items(*list);
    if (!made) return make_unexpected(made.error());
    children = std::move(*made);
  }

  // The argument of value_or is evaluated even when the page gave an id, so generated numbers can
  // have gaps.
  auto node = add(kind, id->value_or(fresh_id()));
  node->update([&](MenuNode::Settings& current) { current = std::move(settings); });
  // Bound only now: a channel made for a node that then fails would end at once in the page.
  if (handler) node->set_handler(bind_(handler->id));
  for (auto& child : children) {
    if (auto inserted = node->insert(SIZE_MAX, child); !inserted) return make_unexpected(inserted.error());
  }
  return node;
}

// [rid, kind], or [rid, id, kind] as the shell's own answers give it.
bool is_reference(const Json& item) {
  // Tells one reference from a list: [3, "Check"] is a reference, while [[3, "Check"], [4,
  // "Check"]] also has two entries but starts with an array. The size test must come first, since
  // item[0] needs an element to exist.
  return item.is_array() && (item.size() == 2 || item.size() == 3) && item[0].is_number_unsigned() &&
         item.back().is_string();
}

Result<std::shared_ptr<MenuNode>, runtime::ShellError> MenuBuilder::item(const Json& item) {
  if (is_reference(item)) {
    // The kind is last in both the two-part and the three-part form; the id in the middle of the
    // longer one is not compared.
    auto kind = menu_kind_from_name(item.back().get<std::string>());
    const auto rid = item[0].get<std::uint64_t>();
    if (!kind || rid > UINT32_MAX) {
      return make_unexpected(menu_error("invalid item " + item.dump()));
    }
    return lookup(static_cast<runtime::ResourceId>(rid), *kind);
  }
  if (item.is_object()) return make(kind_of_new_item(item), item);
  return make_unexpected(menu_error("invalid item " + item.dump()));
}

Result<std::vector<std::shared_ptr<MenuNode>>, runtime::ShellError> MenuBuilder::items(const Json& items) {
  // A lone reference is an array too, so it has to be recognised here or its number and kind would
  // be read as two items. Other non-array values are wrapped as one entry and judged by item; an
  // empty array gives an empty result.
  const bool single = !items.is_array() || is_reference(items);
  std::vector<std::shared_ptr<MenuNode>> nodes;
  for (const auto& entry : single ? Json::array({items}) : items) {
    auto node = item(entry);
    if (!node) return make_unexpected(node.error());
    nodes.push_back(std::move(*node));
  }
  return nodes;
}

// Goes around make, so the name is not checked here; the names come from the table in
// default_menu.
std::shared_ptr<MenuNode> MenuBuilder::predefined(const std::string& name) {
  auto node = add(MenuKind::predefined, fresh_id());
  node->update([&](MenuNode::Settings& settings) {
    settings.predefined = name;
    settings.text = std::string(predefined_text(name).value_or(""));
  });
  return node;
}

std::shared_ptr<MenuNode> MenuBuilder::default_menu() {
  const std::vector<std::pair<std::string, std::vector<std::string>>> layout{
      {"File", {"CloseWindow", "Quit"}},
      {"Edit", {"Undo", "Redo", "Separator", "Cut", "Copy", "Paste", "SelectAll"}},
      {"View", {"Fullscreen"}},
      {"Window", {"Minimize", "Maximize", "Separator", "CloseWindow"}},
      {"Help", {}},
  };
  auto menu = add(MenuKind::menu, fresh_id());
  for (const auto& [title, entries] : layout) {
    auto submenu = add(MenuKind::submenu, fresh_id());
    submenu->update([&text = title](MenuNode::Settings& settings) { settings.text = text; });
    // insert fails only when the child contains its new parent, which cannot happen with nodes
    // just made, so the results are dropped. "Help" has no entries and stays an empty submenu.
    for (const auto& name : entries) (void)submenu->insert(SIZE_MAX, predefined(name));
    (void)menu->insert(SIZE_MAX, submenu);
  }
  return menu;
}

}  // namespace velquor::modules::core

velquor::Result<velquor::modules::core::MenuKind, std::string>
velquor::bridge::ArgDecoder<velquor::modules::core::MenuKind>::decode(const Json& value) {
  if (value.is_string()) {
    // The comparison is exact, so "menu" in lower case is an unknown variant. The message spells
    // out the six names by hand and has to follow kind_names when a kind is added.
    if (auto kind = modules::core::menu_kind_from_name(value.get<std::string>())) return *kind;
    return make_unexpected(fmt::format(
        "unknown variant `{}`, expected one of `Menu`, `MenuItem`, `Predefined`, `Submenu`, `Check`, `Icon`",
        value.get<std::string>()));
  }
  return make_unexpected(fmt::format("invalid type: {}, expected a menu kind", value.dump()));
}
