/*
 * Checks z85_encode against fixed vectors, five characters for every four bytes, and is_z85_char
 * on characters inside and outside the alphabet.
 */
#include "base/z85.h"

#include <gtest/gtest.h>

namespace velquor::base {
namespace {

TEST(Z85, EncodesReferenceVector) {
  EXPECT_EQ(z85_encode("\x86\x4F\xD2\x6F\xB5\x59\xF7\x5B"), "HelloWorld");
  EXPECT_EQ(z85_encode(std::string(4, '\0')), "00000");
  // 4294967295 in base 85 has the digits 82, 23, 54, 12, 0, which are %, n, S, c and 0 in the
  // alphabet.
  EXPECT_EQ(z85_encode(std::string(4, '\xFF')), "%nSc0");
  EXPECT_EQ(z85_encode(std::string(16, '\x5A')).size(), 20u);
}

TEST(Z85, KnowsItsAlphabet) {
  for (char c : std::string("0aZ.-:+=^!/*?&<>()[]{}@%$#")) EXPECT_TRUE(is_z85_char(c)) << c;
  for (char c : std::string("\"',;\\_`|~ \x7f")) EXPECT_FALSE(is_z85_char(c)) << c;
}

}  // namespace
}  // namespace velquor::base
