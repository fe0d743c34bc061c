/*
 * Loads the executable's icon at the system's large-icon size and copies its colour and mask
 * bitmaps into byte strings. Both go through read_pixels, so they share one size and layout.
 * IconCleanup holds the system handles until the copying ends or a step fails.
 */
#ifdef _WIN32
#include <windows.h>

#include <memory>

#include "os/icon.h"

namespace velquor::os {
namespace {

constexpr WORD executable_icon_id = 32512;

// GetIconInfo hands over copies of both bitmaps, which the caller must delete along with the icon.
// A copy of this struct would release the same handles twice.
struct IconCleanup {
  HICON icon = nullptr;
  ICONINFO info{};
  ~IconCleanup() {
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (icon) DestroyIcon(icon);
  }
};

// The bitmap's pixels at width x height as 32-bit top-down rows, or nothing.
std::optional<std::string> read_pixels(HBITMAP bitmap, int width, int height) {
  HDC screen = GetDC(nullptr);
  if (!screen) return std::nullopt;
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  format.bmiHeader.biWidth = width;
  format.bmiHeader.biHeight = -height;  // negative: top row first
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  // Rows of 32-bit pixels need no padding, so 32 x 32 takes exactly 4096 bytes.
  std::string pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, '\0');
  const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels.data(), &format,
                             DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // A partial read counts as failure, so callers get full images only.
  if (rows != height) return std::nullopt;
  return pixels;
}

}  // namespace

std::optional<IconBitmaps> load_executable_icon() {
  int width = GetSystemMetrics(SM_CXICON);
  int height = GetSystemMetrics(SM_CYICON);
  if (width < 1) width = 32;
  if (height < 1) height = 32;

  // Declared before loading, so each early return below releases whatever was obtained.
  IconCleanup held;
  held.icon = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr),
                                            MAKEINTRESOURCEW(executable_icon_id), IMAGE_ICON,
                                            width, height, LR_DEFAULTCOLOR));
  if (!held.icon) return std::nullopt;
  if (!GetIconInfo(held.icon, &held.info)) return std::nullopt;

  IconBitmaps bitmaps;
  bitmaps.width = static_cast<std::uint32_t>(width);
  bitmaps.height = static_cast<std::uint32_t>(height);
  if (held.info.hbmColor) {
    bitmaps.color_bgra = read_pixels(held.info.hbmColor, width, height);
    // A colour bitmap that cannot be read fails the whole load; leaving it absent would pass the
    // icon off as monochrome.
    if (!bitmaps.color_bgra) return std::nullopt;
  }
  if (held.info.hbmMask) {
    auto mask = read_pixels(held.info.hbmMask, width, height);
    if (!mask) return std::nullopt;
    bitmaps.mask = std::move(*mask);
  }
  return bitmaps;
}

}  // namespace velquor::os
#endif
