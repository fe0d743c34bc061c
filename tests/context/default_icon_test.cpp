/*
 * Converts small hand-made icon bitmaps to RGBA and checks the bytes. Colour and mask data go in
 * as four bytes per pixel; the result swaps blue and red and takes its alpha from either the
 * colours or the mask. Bitmaps without colour data or of the wrong size must be refused.
 */
#include <gtest/gtest.h>

#include "context/default_icon.h"

namespace velquor::context {
namespace {

// Writes the highest byte first whatever the host's byte order, so 0x10203000 becomes 10 20 30 00.
// The expected RGBA output is spelled with it too.
std::string pixels(std::initializer_list<std::uint32_t> bgra_words) {
  std::string out;
  for (auto word : bgra_words) {
    // b, g, r, a in memory order
    out += static_cast<char>(word >> 24);
    out += static_cast<char>(word >> 16);
    out += static_cast<char>(word >> 8);
    out += static_cast<char>(word);
  }
  return out;
}

TEST(DefaultIcon, TakesTransparencyFromTheMaskWhenNoPixelHasAlpha) {
  os::IconBitmaps bitmaps;
  bitmaps.width = 2;
  bitmaps.height = 1;
  bitmaps.color_bgra = pixels({0x10203000, 0x40506000});  // blue, green, red, alpha 0
  bitmaps.mask = pixels({0x00FFFFFF, 0xFF000000});         // first byte 0: opaque
  // The first pixel, 10 20 30 00 with mask byte 0, becomes 30 20 10 FF. The second has mask byte
  // FF and keeps alpha 0.
  auto icon = icon_from_bitmaps(bitmaps);
  ASSERT_TRUE(icon.has_value()) << icon.error();
  EXPECT_EQ(icon->width, 2u);
  EXPECT_EQ(icon->height, 1u);
  EXPECT_EQ(icon->rgba, pixels({0x302010FF, 0x60504000}));
}

// The alpha of 0x80 in the second pixel switches the mask off for the whole image: the first pixel
// stays at alpha 0 although its mask byte would make it opaque.
TEST(DefaultIcon, KeepsAlphaWhenAnyPixelHasIt) {
  os::IconBitmaps bitmaps;
  bitmaps.width = 2;
  bitmaps.height = 1;
  bitmaps.color_bgra = pixels({0x10203000, 0x40506080});
  bitmaps.mask = pixels({0x00000000, 0xFFFFFFFF});
  auto icon = icon_from_bitmaps(bitmaps);
  ASSERT_TRUE(icon.has_value());
  EXPECT_EQ(icon->rgba, pixels({0x30201000, 0x60504080}));
}

TEST(DefaultIcon, RefusesMonochromeAndMisSizedIcons) {
  os::IconBitmaps monochrome;
  monochrome.width = monochrome.height = 1;
  monochrome.mask = pixels({0});
  EXPECT_EQ(icon_from_bitmaps(monochrome).error(), "monochrome icons are not supported");

  os::IconBitmaps short_mask;
  short_mask.width = 2;
  short_mask.height = 2;
  short_mask.color_bgra = pixels({0, 0, 0, 0});
  // A 2 by 2 image needs 16 bytes, and this mask has 4.
  short_mask.mask = pixels({0});
  EXPECT_FALSE(icon_from_bitmaps(short_mask).has_value());

  os::IconBitmaps short_color = short_mask;
  short_color.color_bgra = pixels({0});
  EXPECT_FALSE(icon_from_bitmaps(short_color).has_value());
}

TEST(DefaultIcon, NoExecutableIconMeansNoDefaultIcon) {
#ifndef _WIN32
  EXPECT_FALSE(load_default_window_icon().has_value());
#endif
}

}  // namespace
}  // namespace velquor::context
