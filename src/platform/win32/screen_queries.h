#pragma once
// Monitors and the pointer, in physical pixels.
#include <windows.h>

#include <optional>
#include <utility>
#include <vector>

#include "platform/types.h"

namespace velquor::platform::win32 {

std::vector<Monitor> all_monitors();
std::optional<Monitor> primary_monitor();
std::optional<Monitor> monitor_of(HWND window);
std::pair<double, double> pointer_position();

}  // namespace velquor::platform::win32
