/*
 * Builds a GTK top-level window from its spec and turns GTK signals into window events for the
 * sink. Incoming sizes and positions are logical, while the resize, move and scale events carry
 * physical pixels, multiplied by the scale factor. The constructor sets everything that must
 * precede realization; set_content then creates the box that set_menu_bar needs, and show applies
 * the initial state. The signal handlers hold a plain pointer to the object, so the destructor
 * disconnects them before destroying anything they could report on.
 */
#include "platform/gtk/native_window.h"

#include <cmath>

namespace velquor::platform::gtk {
namespace {

// Returns a full-size pixbuf that the caller must release, or null when the byte count is not
// width x height x 4.
GdkPixbuf* icon_pixbuf(const std::pair<PhysicalSize, std::string>& icon) {
  const auto& [size, rgba] = icon;
  if (size.width == 0 || size.height == 0 ||
      rgba.size() != static_cast<std::size_t>(size.width) * size.height * 4) {
    return nullptr;
  }
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(size.width),
                                                static_cast<int>(size.height), static_cast<int>(size.width * 4));
  g_bytes_unref(bytes);
  return pixbuf;
}

// Rounds to the nearest whole pixel, halves away from zero: 799.5 becomes 800.
int logical(double value) { return static_cast<int>(std::lround(value)); }

// What the window manager may offer for the window: GDK cannot say "no maximise button" any other way.
void apply_functions(GdkWindow* window, const WindowSpec& spec) {
  if (spec.maximizable && spec.minimizable && spec.closable) return;
  int functions = GDK_FUNC_ALL;
  if (!spec.maximizable) functions |= GDK_FUNC_MAXIMIZE;
  if (!spec.minimizable) functions |= GDK_FUNC_MINIMIZE;
  if (!spec.closable) functions |= GDK_FUNC_CLOSE;
  // With GDK_FUNC_ALL set, the other bits name the functions taken away.
  gdk_window_set_functions(window, static_cast<GdkWMFunction>(functions));
}

}  // namespace

NativeWindow::NativeWindow(const WindowSpec& spec, WindowEventSink sink) : spec_(spec), sink_(std::move(sink)) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  // GTK holds its own reference to a top-level window and drops it on destroy. This one keeps
  // window_ valid until the destructor's final unref.
  g_object_ref_sink(window_);
  gtk_window_set_title(window_, spec.title.c_str());
  gtk_window_set_default_size(window_, logical(spec.width), logical(spec.height));

  GdkGeometry geometry{};
  int hints = 0;
  if (spec.min_width || spec.min_height) {
    geometry.min_width = logical(spec.min_width.value_or(0));
    geometry.min_height = logical(spec.min_height.value_or(0));
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (spec.max_width || spec.max_height) {
    geometry.max_width = spec.max_width ? logical(*spec.max_width) : G_MAXSHORT;
    geometry.max_height = spec.max_height ? logical(*spec.max_height) : G_MAXSHORT;
    hints |= GDK_HINT_MAX_SIZE;
  }
  if (hints) gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(hints));

  // A position needs both coordinates and wins over centring; with only one given, center decides.
  if (spec.x && spec.y) {
    gtk_window_move(window_, logical(*spec.x), logical(*spec.y));
  } else if (spec.center) {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  }
  gtk_window_set_decorated(window_, spec.decorations);
  gtk_window_set_resizable(window_, spec.resizable);
  gtk_window_set_deletable(window_, spec.closable);
  gtk_window_set_keep_above(window_, spec.always_on_top);
  gtk_window_set_keep_below(window_, spec.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(window_, spec.skip_taskbar);
  gtk_window_set_focus_on_map(window_, spec.focus);
  if (spec.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    // The visual has to be chosen before the window is realized. Without an RGBA visual on the
    // screen, the default one stays.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  }
  if (spec.icon) {
    if (GdkPixbuf* icon = icon_pixbuf(*spec.icon)) {
      gtk_window_set_icon(window_, icon);
      g_object_unref(icon);
    }
  }

  accelerators_ = gtk_accel_group_new();
  gtk_window_add_accel_group(window_, accelerators_);

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale), this);
  // The GdkWindow that takes the function hints exists only once the widget is realized, so they
  // are applied from this signal.
  g_signal_connect(window_, "realize", G_CALLBACK(on_realize), this);
}

// The order matters: the drop handler goes while its content widget still exists, and the signals
// are cut before the destroy calls so that teardown reports no events.
NativeWindow::~NativeWindow() {
  file_drop_.reset();
  g_signal_handlers_disconnect_by_data(window_, this);
  if (popup_) gtk_widget_destroy(popup_);
  gtk_widget_destroy(GTK_WIDGET(window_));
  g_object_unref(window_);
  g_object_unref(accelerators_);
}

int NativeWindow::scale() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

void NativeWindow::set_content(GtkWidget* content) {
  content_ = content;
  layout_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), layout_);
  // Packed from the end, so a bar later packed from the start lands above the content whenever it
  // arrives.
  gtk_box_pack_end(GTK_BOX(layout_), content, TRUE, TRUE, 0);
  gtk_widget_show(layout_);
  if (spec_.transparent) gtk_widget_set_app_paintable(content, TRUE);
  // The event is taken by value to fill in this window's label before it reaches the sink. The
  // lambda captures this, which is why file_drop_ must not outlive the window object.
  file_drop_ = std::make_unique<FileDrop>(content, [this](WindowEvent event) {
    event.window = spec_.label;
    sink_(event);
  });
}

void NativeWindow::set_menu_bar(GtkWidget* bar) {
  // Has no effect before set_content, which creates the box the bar goes into.
  if (!layout_) return;
  if (menu_bar_) gtk_widget_destroy(menu_bar_);
  menu_bar_ = bar;
  if (!bar) return;
  gtk_box_pack_start(GTK_BOX(layout_), bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
}

void NativeWindow::popup(GtkWidget* menu, std::optional<std::pair<int, int>> at) {
  if (popup_) gtk_widget_destroy(popup_);
  popup_ = menu;
  gtk_menu_attach_to_widget(GTK_MENU(menu), GTK_WIDGET(window_), nullptr);
  gtk_widget_show_all(menu);
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  // Before realization there is no surface to place the menu on; it is kept in popup_ but not
  // opened.
  if (!surface) return;
  // Placed by a rectangle rather than the current event: a page asks for the menu from a script,
  // when GTK may have no event to place it by.
  GdkRectangle point{0, 0, 1, 1};
  if (at) {
    point.x = at->first;
    // Given coordinates are used as they are, relative to the surface, as is the pointer position
    // below. If no pointer is found, the point stays at the top-left corner.
    point.y = at->second;
  } else if (GdkDisplay* display = gdk_window_get_display(surface)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display))) {
      gdk_window_get_device_position(surface, pointer, &point.x, &point.y, nullptr);
    }
  }
  gtk_menu_popup_at_rect(GTK_MENU(menu), surface, &point, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
}

void NativeWindow::show() {
  // Requested before mapping, so the window appears in this state; GTK also remembers the request
  // for a window that stays hidden for now.
  if (spec_.maximized) gtk_window_maximize(window_);
  if (spec_.fullscreen) gtk_window_fullscreen(window_);
  if (!spec_.visible) {
    // Marks the content as shown inside the hidden window, so showing the top-level later is
    // enough to reveal it.
    if (content_) gtk_widget_show(content_);
    return;
  }
  gtk_widget_show_all(GTK_WIDGET(window_));
  if (spec_.focus) gtk_window_present(window_);
}

void NativeWindow::report_theme(const std::string& theme) const {
  WindowEvent event{WindowEventKind::theme_changed, spec_.label};
  event.theme = theme;
  sink_(event);
}

gboolean NativeWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  // The shell decides whether the window goes; it destroys it itself when it does.
  auto* self = static_cast<NativeWindow*>(data);
  self->report({WindowEventKind::close_requested, self->spec_.label});
  // TRUE stops GTK's default handling, which would destroy the window.
  return TRUE;
}

// GTK sends this for moves and resizes alike, so each value is compared with the last one and only
// changes are reported. The first event reports both, even if they equal the initial members. At
// scale 2, 800 x 600 gives 1600 x 1200.
gboolean NativeWindow::on_configure(GtkWidget*, GdkEventConfigure* configure, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  auto scale = static_cast<std::uint32_t>(self->scale());
  PhysicalSize size{static_cast<std::uint32_t>(std::max(configure->width, 0)) * scale,
                    static_cast<std::uint32_t>(std::max(configure->height, 0)) * scale};
  PhysicalPosition position;
  if (GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(self->window_))) {
    GdkRectangle frame;
    // The frame extents include the window manager's decorations, so the position is the outer
    // frame's corner, not the content's.
    gdk_window_get_frame_extents(window, &frame);
    // The signed cast keeps coordinates left of or above the origin negative: -10 at scale 2 gives
    // -20, where unsigned arithmetic would wrap.
    position = {frame.x * static_cast<std::int32_t>(scale), frame.y * static_cast<std::int32_t>(scale)};
  }
  bool first = !self->configured_;
  self->configured_ = true;
  if (first || size != self->last_size_) {
    // Stored before reporting, so a configure event arriving while the sink runs is compared with
    // the new size.
    self->last_size_ = size;
    WindowEvent event{WindowEventKind::resized, self->spec_.label};
    event.size = size;
    self->report(event);
  }
  if (first || position != self->last_position_) {
    self->last_position_ = position;
    WindowEvent event{WindowEventKind::moved, self->spec_.label};
    event.position = position;
    self->report(event);
  }
  // FALSE lets GTK continue with its own handling of the event; the focus handlers return it for
  // the same reason.
  return FALSE;
}

gboolean NativeWindow::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  self->report({WindowEventKind::focused, self->spec_.label});
  return FALSE;
}

gboolean NativeWindow::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  self->report({WindowEventKind::blurred, self->spec_.label});
  return FALSE;
}

// Recomputes the physical size because the same logical size now covers a different number of
// pixels. last_size_ is left alone, so a later configure event can still report the resize.
void NativeWindow::on_scale(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  int scale = self->scale();
  int width = 0, height = 0;
  gtk_window_get_size(self->window_, &width, &height);
  WindowEvent event{WindowEventKind::scale_changed, self->spec_.label};
  event.scale_factor = scale;
  event.size = {static_cast<std::uint32_t>(width * scale), static_cast<std::uint32_t>(height * scale)};
  self->report(event);
}

void NativeWindow::on_realize(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<NativeWindow*>(data);
  if (GdkWindow* window = gtk_widget_get_window(widget)) apply_functions(window, self->spec_);
}

}  // namespace velquor::platform::gtk
