/*
 * Translates what GTK and GDK report about windows, monitors, the pointer and the theme into the
 * shell's own types. GDK counts in application pixels, so sizes and positions are multiplied by
 * the scale factor of the window or monitor concerned. The monitor queries share one conversion
 * and fall back from the window's monitor to the primary one, then to the first. Without a display
 * they give an empty list or no value.
 */
#include "platform/gtk/screen_queries.h"

#include "base/ascii.h"

namespace velquor::platform::gtk {
namespace {

// Negative sizes become 0 before the cast, which would otherwise wrap them to huge unsigned
// values. 800 by 600 at scale 2 gives 1600 by 1200.
PhysicalSize physical(int width, int height, int scale) {
  return {static_cast<std::uint32_t>(std::max(width, 0) * scale), static_cast<std::uint32_t>(std::max(height, 0) * scale)};
}

Monitor describe(GdkMonitor* monitor) {
  Monitor out;
  if (const char* model = gdk_monitor_get_model(monitor)) out.name = model;
  int scale = gdk_monitor_get_scale_factor(monitor);
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  out.size = physical(area.width, area.height, scale);
  // Positions keep their sign, unlike sizes. An origin of x = 1920 at scale 2 becomes 3840.
  out.position = {area.x * scale, area.y * scale};
  // Reuses area, so the geometry has to be converted before this call overwrites it.
  gdk_monitor_get_workarea(monitor, &area);
  out.work_area_size = physical(area.width, area.height, scale);
  out.work_area_position = {area.x * scale, area.y * scale};
  out.scale_factor = scale;
  return out;
}

// The separator is part of the match: "Adwaita-Dark" counts once lowered, a name such as
// "Solardark" does not.
bool ends_with_dark(std::string_view theme) {
  const std::string name = base::ascii_lowered(theme);
  return name.ends_with("-dark") || name.ends_with(":dark");
}

}  // namespace

WindowState read_window_state(const NativeWindow& native, const std::string& theme) {
  GtkWindow* window = native.window();
  const WindowSpec& spec = native.spec();
  int scale = native.scale();
  WindowState state;
  state.title = gtk_window_get_title(window) ? gtk_window_get_title(window) : "";
  state.scale_factor = scale;
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  state.inner_size = physical(width, height, scale);
  // Stands until the GDK window, if there is one, reports its frame below.
  state.outer_size = state.inner_size;
  // A GDK window exists only once the GTK window is realized. Before that the positions keep their
  // defaults and the state flags come from the spec.
  if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window))) {
    int x = 0, y = 0;
    gdk_window_get_origin(gdk, &x, &y);
    state.inner_position = {x * scale, y * scale};
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk, &frame);
    state.outer_position = {frame.x * scale, frame.y * scale};
    state.outer_size = physical(frame.width, frame.height, scale);
    GdkWindowState flags = gdk_window_get_state(gdk);
    state.fullscreen = flags & GDK_WINDOW_STATE_FULLSCREEN;
    state.minimized = flags & GDK_WINDOW_STATE_ICONIFIED;
    state.maximized = flags & GDK_WINDOW_STATE_MAXIMIZED;
    state.always_on_top = flags & GDK_WINDOW_STATE_ABOVE;
  } else {
    state.maximized = spec.maximized;
    state.fullscreen = spec.fullscreen;
    state.always_on_top = spec.always_on_top;
  }
  state.focused = gtk_window_is_active(window);
  state.decorated = gtk_window_get_decorated(window);
  state.resizable = gtk_window_get_resizable(window);
  state.maximizable = spec.maximizable;
  state.minimizable = spec.minimizable;
  state.closable = gtk_window_get_deletable(window);
  state.visible = gtk_widget_get_visible(GTK_WIDGET(window));
  state.enabled = gtk_widget_get_sensitive(GTK_WIDGET(window));
  state.theme = theme;
  return state;
}

std::vector<Monitor> all_monitors() {
  std::vector<Monitor> out;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return out;
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) out.push_back(describe(monitor));
  }
  return out;
}

std::optional<Monitor> primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Some display systems name no primary monitor; the count is checked before index 0 is asked
  // for.
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  return describe(monitor);
}

std::optional<Monitor> monitor_of(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  GdkDisplay* display = gdk_display_get_default();
  if (!gdk || !display) return primary_monitor();
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, gdk);
  if (!monitor) return primary_monitor();
  return describe(monitor);
}

std::pair<double, double> pointer_position() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {0, 0};
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  if (!pointer) return {0, 0};
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  // The scale is that of the monitor under the pointer: (500, 300) at scale 2 gives (1000, 600).
  double scale = monitor ? gdk_monitor_get_scale_factor(monitor) : 1;
  return {x * scale, y * scale};
}

std::string system_theme() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return "light";
  // Has to be a gboolean: g_object_get writes a whole int through the pointer, more than a bool
  // holds.
  gboolean prefer_dark = FALSE;
  gchar* name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name, nullptr);
  bool dark = prefer_dark || (name && ends_with_dark(name));
  // g_object_get returned a copy of the string, owned here; g_free accepts null.
  g_free(name);
  return dark ? "dark" : "light";
}

}  // namespace velquor::platform::gtk
