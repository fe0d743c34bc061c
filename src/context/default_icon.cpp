/*
 * Converts the executable's icon from BGRA bitmaps to the RGBA image a window uses. Buffer sizes
 * are checked before any pixel is indexed, and each failure ends as an empty default icon.
 */
#include "context/default_icon.h"

#include <utility>

namespace velquor::context {

Result<Icon, std::string> icon_from_bitmaps(const os::IconBitmaps& bitmaps) {
  if (!bitmaps.color_bgra) return make_unexpected(std::string("monochrome icons are not supported"));
  // Widening first multiplies in size_t. A 32x32 icon has 1024 pixels and needs 4096 bytes.
  const std::size_t pixels = std::size_t{bitmaps.width} * bitmaps.height;
  const std::string& color = *bitmaps.color_bgra;
  if (color.size() != pixels * 4) {
    return make_unexpected(std::string("the icon's colour bitmap does not match its size"));
  }

  Icon icon{bitmaps.width, bitmaps.height, color};
  std::string& rgba = icon.rgba;
  bool has_alpha = false;
  for (std::size_t i = 0; i < pixels && !has_alpha; ++i) has_alpha = rgba[i * 4 + 3] != 0;

  // Icons drawn without an alpha channel keep their transparency in the mask.
  if (!has_alpha) {
    if (bitmaps.mask.size() != pixels * 4) {
      return make_unexpected(std::string("the icon's mask bitmap does not match its size"));
    }
    for (std::size_t i = 0; i < pixels; ++i) {
      // The mask also has four bytes a pixel, of which the first decides: 0 is opaque, anything
      // else transparent.
      rgba[i * 4 + 3] = bitmaps.mask[i * 4] == 0 ? static_cast<char>(0xFF) : '\0';
    }
  }
  // Swapping bytes 0 and 2 turns 10 20 30 FF into 30 20 10 FF.
  for (std::size_t i = 0; i < pixels; ++i) std::swap(rgba[i * 4], rgba[i * 4 + 2]);
  return icon;
}

std::optional<Icon> load_default_window_icon() {
  auto bitmaps = os::load_executable_icon();
  if (!bitmaps) return std::nullopt;
  auto icon = icon_from_bitmaps(*bitmaps);
  if (!icon) return std::nullopt;
  return std::move(*icon);
}

}  // namespace velquor::context
