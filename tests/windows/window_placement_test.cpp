#include "platform/win32/window_placement.h"

#include <gtest/gtest.h>

namespace velquor::platform::win32 {
namespace {

// The main window (1366 x 768 logical pixels inside its frame) on common screens. At 150 % its
// outer size, about 2073 x 1213 physical pixels, is larger than a 1920 x 1080 screen's work area;
// centring alone put its title bar above the screen.
TEST(WindowPlacement, CentredAndKeptInsideTheWorkArea) {
  struct Case {
    const char* screen;
    ScreenArea work;
    ScreenSize size;
    std::optional<ScreenPoint> requested;
    ScreenPoint expected;
  };
  const Case cases[] = {
      {"100 %, 1920x1080, taskbar below", {0, 0, 1920, 1040}, {1382, 807}, {}, {269, 116}},
      {"150 %, 1920x1080, taskbar below", {0, 0, 1920, 1040}, {2073, 1213}, {}, {0, 0}},
      {"150 %, 1920x1080, taskbar on the left", {72, 0, 1920, 1080}, {2073, 1213}, {}, {72, 0}},
      {"125 %, 1920x1080, taskbar on the left", {60, 0, 1920, 1080}, {1727, 1008}, {}, {126, 36}},
      {"150 %, wider than high only", {0, 0, 2560, 1040}, {2073, 1213}, {}, {243, 0}},
      {"150 %, monitor left of the primary, taskbar on top", {-1920, 40, 0, 1080}, {2073, 1213}, {}, {-1920, 40}},
      {"exactly the work area", {0, 0, 1920, 1040}, {1920, 1040}, {}, {0, 0}},
      {"a position of the window record is kept", {0, 0, 1920, 1040}, {1382, 807}, ScreenPoint{-1500, 20}, {-1500, 20}},
  };
  for (const auto& c : cases) {
    const ScreenPoint at = place_window(c.work, c.size, c.requested);
    EXPECT_EQ(at, c.expected) << c.screen << ": got " << at.x << "," << at.y;
  }
}

}  // namespace
}  // namespace velquor::platform::win32
