#pragma once
// The executable's own icon (resource 32512) as raw bitmaps, for the default window icon.
#include <cstdint>
#include <optional>
#include <string>

namespace velquor::os {

// The pixels of one icon at one size, as the system stores them.
struct IconBitmaps {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // 4 bytes a pixel (blue, green, red, alpha), top row first; absent for a monochrome icon.
  std::optional<std::string> color_bgra;
  // The AND mask read at the same size, 4 bytes a pixel; 0 in the first byte means opaque.
  std::string mask;
};

// Windows: icon 32512 of this executable at the system's large-icon size. Elsewhere, and when the
// icon cannot be loaded or read: nothing.
std::optional<IconBitmaps> load_executable_icon();

}  // namespace velquor::os
