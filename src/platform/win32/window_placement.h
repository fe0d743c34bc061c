#pragma once
// Where a new window goes on its monitor, in physical pixels: plain arithmetic, so that it can be
// checked for any screen and scale.
#include <optional>

namespace velquor::platform::win32 {

struct ScreenPoint {
  long x = 0, y = 0;
  bool operator==(const ScreenPoint&) const = default;
};
struct ScreenSize {
  long width = 0, height = 0;
};
struct ScreenArea {
  long left = 0, top = 0, right = 0, bottom = 0;
};

// The top-left corner of a window of outer size size: requested when the window record names one
// (it may be on another monitor), else centred in work (the monitor's area without the taskbar)
// and kept inside it as far as the window fits. A window larger than work starts at work's
// top-left corner, so that its title bar stays reachable after "Restore down".
ScreenPoint place_window(ScreenArea work, ScreenSize size, std::optional<ScreenPoint> requested);

}  // namespace velquor::platform::win32
