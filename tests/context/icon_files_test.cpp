/*
 * Reads the icon files from the source tree and checks their raw bytes without an image library.
 * The ICO directory is walked entry by entry to the PNG image each one points at, while the
 * separate PNG files are checked for length and signature only.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// A file that cannot be opened gives an empty string, which the size assertions in the tests then
// report.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Reads a little-endian number from its last byte down: 06 00 gives 6. The index is not checked,
// so callers assert the size first. The cast stops bytes above 127 from being sign-extended.
std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// PNG stores its numbers big-endian, unlike the ICO directory around it.
std::uint32_t be32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
  return v;
}

// The icon group the executable carries: six 32-bit PNG images, 16 to 256 pixels.
TEST(IconFiles, IcoHoldsSixRgbaPngImages) {
  const std::string ico = read_file(std::string(VELQUOR_SOURCE_DIR) + "/src/context/assets/icons/icon.ico");
  // A 6-byte header and six entries of 16 bytes make 102 bytes, which covers the directory reads
  // below.
  ASSERT_GE(ico.size(), 6u + 6 * 16);
  EXPECT_EQ(le(ico, 0, 2), 0u);
  EXPECT_EQ(le(ico, 2, 2), 1u);
  ASSERT_EQ(le(ico, 4, 2), 6u);
  const std::uint32_t sizes[] = {16, 32, 48, 64, 128, 256};
  for (int i = 0; i < 6; ++i) {
    const std::size_t entry = 6 + 16 * i;
    EXPECT_EQ(le(ico, entry + 6, 2), 32u) << "bits per pixel of image " << i;
    const std::uint32_t length = le(ico, entry + 8, 4), offset = le(ico, entry + 12, 4);
    // Added in 64 bits, because a 32-bit sum could wrap round and pass.
    ASSERT_LE(std::uint64_t{offset} + length, ico.size());
    const std::string image = ico.substr(offset, length);
    ASSERT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(be32(image, 16), sizes[i]);  // IHDR width
    EXPECT_EQ(be32(image, 20), sizes[i]);  // IHDR height
    EXPECT_EQ(image[24], 8);               // bit depth
    EXPECT_EQ(image[25], 6);               // RGBA
  }
}

TEST(IconFiles, BundleIconsArePresent) {
  for (const char* name : {"32x32.png", "128x128.png", "128x128@2x.png", "icon.png", "16x16.png",
                           "48x48.png", "64x64.png", "256x256.png"}) {
    const std::string png = read_file(std::string(VELQUOR_SOURCE_DIR) + "/src/context/assets/icons/" + name);
    // 24 bytes reach from the signature to the end of the height field.
    ASSERT_GE(png.size(), 24u) << name;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
  }
}

}  // namespace
