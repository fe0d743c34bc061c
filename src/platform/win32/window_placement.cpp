#include "platform/win32/window_placement.h"

#include <algorithm>

namespace velquor::platform::win32 {
namespace {

// first clamped to [low, high - length], low winning when the length does not fit.
long clamp_start(long first, long length, long low, long high) { return std::max(low, std::min(first, high - length)); }

}  // namespace

ScreenPoint place_window(ScreenArea work, ScreenSize size, std::optional<ScreenPoint> requested) {
  if (requested) return *requested;
  const long x = work.left + (work.right - work.left - size.width) / 2;
  const long y = work.top + (work.bottom - work.top - size.height) / 2;
  return {clamp_start(x, size.width, work.left, work.right), clamp_start(y, size.height, work.top, work.bottom)};
}

}  // namespace velquor::platform::win32
