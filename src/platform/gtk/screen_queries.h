#pragma once
// What the shell asks about windows and screens, read from GTK on the loop thread.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include "platform/gtk/native_window.h"
#include "platform/types.h"

namespace velquor::platform::gtk {

// Title, scale, positions and sizes (physical pixels), states and flags of window.
WindowState read_window_state(const NativeWindow& window, const std::string& theme);
std::vector<Monitor> all_monitors();
// The display's primary monitor, or its first one when none is marked primary.
std::optional<Monitor> primary_monitor();
// The monitor showing most of window.
std::optional<Monitor> monitor_of(GtkWindow* window);
// The pointer's position on the screen, physical pixels.
std::pair<double, double> pointer_position();
// "dark" when GTK prefers or uses a dark theme, else "light".
std::string system_theme();

}  // namespace velquor::platform::gtk
