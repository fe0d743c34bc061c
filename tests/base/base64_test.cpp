/*
 * Checks the encoder and decoder against known pairs, against each other over all byte values, and
 * against refused texts with their exact messages. The refusals show that only the canonical form
 * is accepted: no white space, complete padding and zero trailing bits.
 */
#include "base/base64.h"

#include <gtest/gtest.h>

namespace velquor::base {
namespace {

TEST(Base64, RoundTripsRfc4648Vectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64_encode(plain), encoded);
    auto decoded = base64_decode(encoded);
    ASSERT_TRUE(decoded) << encoded << ": " << decoded.error();
    EXPECT_EQ(*decoded, plain);
  }
  // Covers zero and the bytes above 127. The 256 bytes are 85 groups of three and one left over,
  // so padding is used as well.
  const std::string all_bytes = [] {
    std::string s;
    for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
    return s;
  }();
  EXPECT_EQ(*base64_decode(base64_encode(all_bytes)), all_bytes);
}

TEST(Base64, ReportsEachDefectWithItsText) {
  // Messages give the byte value and its offset from zero. In "Zh==" the "h" is byte 104 at offset
  // 1; it stands for 33, binary 100001, whose last four bits belong to no output byte and must be
  // zero.
  const std::pair<const char*, const char*> cases[] = {
      {"Zm9v!A==", "Invalid symbol 33, offset 4."},
      {"Zm9v YmFy", "Invalid symbol 32, offset 4."},
      {"Zg==Zm9v", "Invalid symbol 61, offset 2."},  // "=" inside the text
      {"Z=g=", "Invalid symbol 61, offset 1."},
      {"Zm9vYmFy\n", "Invalid symbol 10, offset 8."},
      {"Zm9vY", "Invalid input length: 5"},
      {"Zm9vY===", "Invalid input length: 8"},
      {"Zm9", "Invalid padding"},  // padding missing
      {"Zg=", "Invalid padding"},
      {"Zg===", "Invalid padding"},
      {"Zm8==", "Invalid padding"},
      {"====", "Invalid padding"},
      {"Zh==", "Invalid last symbol 104, offset 1."},  // trailing bits not zero
      {"Zm9=", "Invalid last symbol 57, offset 2."},
  };
  for (const auto& [text, error] : cases) {
    auto decoded = base64_decode(text);
    ASSERT_FALSE(decoded) << text;
    EXPECT_EQ(decoded.error(), error) << text;
  }
}

}  // namespace
}  // namespace velquor::base
