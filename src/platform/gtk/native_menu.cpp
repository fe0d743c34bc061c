/*
 * Turns a tree of menu entries into GTK widgets. The two public builders create the container and
 * pass its entries to build_entry, which calls build_menu again for a submenu, so nesting follows
 * the data. Each callback is copied to the heap and belongs to its signal connection, so the spec
 * need not outlive the build. Mnemonics and shortcut text are translated to GTK's forms on the
 * way. The accelerator group decides whether a shortcut works or is only displayed.
 */
#include "platform/gtk/native_menu.h"

#include <memory>
#include <utility>
#include <vector>

#include "platform/accelerator.h"

namespace velquor::platform::gtk {
namespace {

using Activation = std::function<void()>;

// An empty std::function would throw when called, and an exception must not unwind through GTK's C
// frames, hence the test.
void run_activation(GtkMenuItem*, gpointer data) {
  auto* activate = static_cast<Activation*>(data);
  if (*activate) (*activate)();
}

// GLib calls this when the connection's closure goes, at the latest with the item, which makes it
// the one place the copy is freed.
void free_activation(gpointer data, GClosure*) { delete static_cast<Activation*>(data); }

void on_chosen(GtkWidget* item, Activation activate) {
  g_signal_connect_data(item, "activate", G_CALLBACK(run_activation), new Activation(std::move(activate)),
                        free_activation, GConnectFlags(0));
}

GdkPixbuf* icon_pixbuf(const std::pair<PhysicalSize, std::string>& icon) {
  const auto& [size, rgba] = icon;
  // Widening to size_t before multiplying keeps large dimensions from wrapping in 32 bits. A 32 x
  // 32 icon must hold exactly 4096 bytes; the pixbuf would read past a shorter buffer.
  if (size.width == 0 || size.height == 0 || rgba.size() != std::size_t{size.width} * size.height * 4) {
    return nullptr;
  }
  // g_bytes_new copies the pixels, so the pixbuf does not depend on the entry's string.
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(size.width),
                                                static_cast<int>(size.height), static_cast<int>(size.width * 4));
  g_bytes_unref(bytes);
  // Menus show 16 x 16 icons.
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, 16, 16, GDK_INTERP_BILINEAR);
  g_object_unref(pixbuf);
  // The caller owns this reference and must release it.
  return scaled;
}

// A labelled item; with an icon, the label and the picture side by side.
GtkWidget* labelled_item(const MenuEntry& entry) {
  const std::string text = gtk_mnemonic_text(entry.text);
  if (entry.kind == MenuEntry::Kind::check) {
    GtkWidget* item = gtk_check_menu_item_new_with_mnemonic(text.c_str());
    // Setting the state can emit "activate". build_entry connects the callback only after this
    // returns, so the initial tick does not run it.
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), entry.checked);
    return item;
  }
  GtkWidget* item = gtk_menu_item_new_with_mnemonic(text.c_str());
  GdkPixbuf* pixbuf = entry.icon ? icon_pixbuf(*entry.icon) : nullptr;
  if (!pixbuf) return item;
  GtkWidget* label = gtk_bin_get_child(GTK_BIN(item));
  // Removing the label drops the container's reference; this extra one keeps it alive until the
  // row holds it.
  g_object_ref(label);
  gtk_container_remove(GTK_CONTAINER(item), label);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_box_pack_start(GTK_BOX(row), gtk_image_new_from_pixbuf(pixbuf), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), label, TRUE, TRUE, 0);
  g_object_unref(label);
  g_object_unref(pixbuf);
  gtk_container_add(GTK_CONTAINER(item), row);
  return item;
}

void add_accelerator(GtkWidget* item, const MenuEntry& entry, GtkAccelGroup* accelerators) {
  guint key = 0;
  GdkModifierType modifiers{};
  if (!entry.accelerator || !parse_accelerator(*entry.accelerator, key, modifiers)) return;
  // With a group the key triggers the item. Otherwise the child's type is checked before the cast,
  // because labelled_item replaces the label with a box when there is an icon.
  if (accelerators) {
    gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
  } else if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(item)); label && GTK_IS_ACCEL_LABEL(label)) {
    // A context menu has no window's accelerators: the key is only shown.
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
  }
}

GtkWidget* build_entry(const MenuEntry& entry, const PredefinedActions& actions, GtkAccelGroup* accelerators) {
  switch (entry.kind) {
    case MenuEntry::Kind::separator:
      return gtk_separator_menu_item_new();
    case MenuEntry::Kind::submenu: {
      GtkWidget* item = labelled_item(entry);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), build_menu(entry.children, actions, accelerators));
      gtk_widget_set_sensitive(item, entry.enabled);
      return item;
    }
    case MenuEntry::Kind::predefined: {
      GtkWidget* item = labelled_item(entry);
      // An unset supports counts as no support. Here entry.enabled plays no part, and run is
      // copied into the handler, so actions may go away after the build.
      const bool supported = actions.supports && actions.supports(entry.predefined);
      gtk_widget_set_sensitive(item, supported);
      if (supported) on_chosen(item, [run = actions.run, name = entry.predefined] { run(name); });
      return item;
    }
    case MenuEntry::Kind::item:
    case MenuEntry::Kind::check:
      break;
  }
  GtkWidget* item = labelled_item(entry);
  gtk_widget_set_sensitive(item, entry.enabled);
  add_accelerator(item, entry, accelerators);
  if (entry.on_activate) on_chosen(item, entry.on_activate);
  return item;
}

}  // namespace

GtkWidget* build_menu(const MenuSpec& entries, const PredefinedActions& actions, GtkAccelGroup* accelerators) {
  GtkWidget* menu = gtk_menu_new();
  if (accelerators) gtk_menu_set_accel_group(GTK_MENU(menu), accelerators);
  for (const auto& entry : entries) gtk_menu_shell_append(GTK_MENU_SHELL(menu), build_entry(entry, actions, accelerators));
  return menu;
}

GtkWidget* build_menu_bar(const MenuSpec& entries, const PredefinedActions& actions, GtkAccelGroup* accelerators) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const auto& entry : entries) gtk_menu_shell_append(GTK_MENU_SHELL(bar), build_entry(entry, actions, accelerators));
  return bar;
}

// Works byte by byte, looking one ahead after "&". "A&&B_C&" becomes "A&B__C_": the pair
// collapses, the underscore doubles, and a final "&" still turns into a mnemonic mark.
std::string gtk_mnemonic_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        out += '&';
        ++i;
      } else {
        out += '_';
      }
    } else if (text[i] == '_') {
      out += "__";
    } else {
      out += text[i];
    }
  }
  return out;
}

// On failure modifiers is left untouched, but key may already hold an unusable value, so callers
// must test the result first.
bool parse_accelerator(const std::string& accelerator, guint& key, GdkModifierType& modifiers) {
  auto parsed = platform::parse_accelerator(accelerator);
  if (!parsed) return false;
  int mods = 0;
  if (parsed->control) mods |= GDK_CONTROL_MASK;
  if (parsed->shift) mods |= GDK_SHIFT_MASK;
  if (parsed->alt) mods |= GDK_MOD1_MASK;
  if (parsed->super) mods |= GDK_SUPER_MASK;
  // GDK's own names for the keys the shortcut text names otherwise.
  constexpr std::pair<const char*, const char*> gdk_names[] = {
      {"Plus", "plus"},       {"Space", "space"},   {"Enter", "Return"},      {"Backspace", "BackSpace"},
      {"PageUp", "Page_Up"}, {"PageDown", "Page_Down"},
  };
  // A single character maps through its code; the unsigned char cast stops bytes above 127 from
  // sign-extending. Longer names go through the table, so "PageUp" is looked up as "Page_Up" while
  // "F5" passes unchanged.
  if (parsed->key.size() == 1) {
    key = gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(parsed->key[0])));
  } else {
    std::string name = parsed->key;
    for (const auto& [ours, gdk] : gdk_names) {
      if (name == ours) name = gdk;
    }
    key = gdk_keyval_from_name(name.c_str());
  }
  // GDK answers an unknown name with VoidSymbol rather than zero, so both are rejected.
  if (key == 0 || key == GDK_KEY_VoidSymbol) return false;
  modifiers = static_cast<GdkModifierType>(mods);
  return true;
}

}  // namespace velquor::platform::gtk
