/*
 * Checks percent encoding, decoding and the repair of invalid UTF-8. Decoding yields raw bytes and
 * leaves broken escapes as they are; percent_decode_lossy also replaces invalid sequences, so its
 * result is always valid text.
 */
#include "base/percent.h"

#include <gtest/gtest.h>

namespace velquor::base {
namespace {

TEST(Percent, EncodesEachSet) {
  const std::string input = " \"#<>?`{}'/:;=@[\\]^|$%&+,!()~a\x01\x7f\xc3\xa9";
  // One input goes through each listed set, so the rows differ only in what the set escapes.
  // Control bytes and the two bytes of "é" are escaped in all of them, and even the form set
  // writes a space as "%20", not "+".
  const std::pair<PercentEncodeSet, const char*> cases[] = {
      {PercentEncodeSet::c0_control, " \"#<>?`{}'/:;=@[\\]^|$%&+,!()~a%01%7F%C3%A9"},
      {PercentEncodeSet::fragment, "%20%22#%3C%3E?%60{}'/:;=@[\\]^|$%&+,!()~a%01%7F%C3%A9"},
      {PercentEncodeSet::query, "%20%22%23%3C%3E?`{}'/:;=@[\\]^|$%&+,!()~a%01%7F%C3%A9"},
      {PercentEncodeSet::special_query, "%20%22%23%3C%3E?`{}%27/:;=@[\\]^|$%&+,!()~a%01%7F%C3%A9"},
      {PercentEncodeSet::path, "%20%22%23%3C%3E%3F%60%7B%7D'/:;=@[\\]^|$%&+,!()~a%01%7F%C3%A9"},
      {PercentEncodeSet::userinfo,
       "%20%22%23%3C%3E%3F%60%7B%7D'%2F%3A%3B%3D%40%5B%5C%5D%5E%7C$%&+,!()~a%01%7F%C3%A9"},
      {PercentEncodeSet::component,
       "%20%22%23%3C%3E%3F%60%7B%7D'%2F%3A%3B%3D%40%5B%5C%5D%5E%7C%24%25%26%2B%2C!()~a%01%7F%C3%"
       "A9"},
      {PercentEncodeSet::form_urlencoded,
       "%20%22%23%3C%3E%3F%60%7B%7D%27%2F%3A%3B%3D%40%5B%5C%5D%5E%7C%24%25%26%2B%2C%21%28%29%7Ea%"
       "01%7F%"
       "C3%A9"},
  };
  for (const auto& [set, expected] : cases) {
    EXPECT_EQ(percent_encode(input, set), expected) << static_cast<int>(set);
  }
}

TEST(Percent, DecodesAndLeavesMalformedSequences) {
  EXPECT_EQ(percent_decode("a%20b%2fc%2F"), "a b/c/");
  EXPECT_EQ(percent_decode("%"), "%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  // A broken escape does not stop the decoding: "%zz" and "%4g" stay, and the "%41" after them
  // still becomes "A".
  EXPECT_EQ(percent_decode("%zz%4g%41"), "%zz%4gA");
  EXPECT_EQ(percent_decode("%00"), std::string(1, '\0'));
}

TEST(Percent, ReplacesInvalidUtf8ByMaximalSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  // A cut-off but so far valid sequence gives one replacement, as with E2 82. In ED A0 80 the
  // second byte may not follow ED, so each of the three bytes gets its own. The literals are split
  // before "b" and "A" because a hex escape would swallow those letters as digits.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"\xC0\xAF", fffd + fffd},  // overlong lead never valid
      {"\xE2\x82", fffd},         // truncated: one replacement
      {"\xE2\x82"
       "A",
       fffd + "A"},
      {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\xF0\x9F\x98", fffd},
      {"\x80\x80", fffd + fffd},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(utf8_lossy(bytes), expected);
    // No row changes valid text, so validity must agree with the repair leaving the bytes alone.
    EXPECT_EQ(is_valid_utf8(bytes), bytes == expected);
  }
  EXPECT_EQ(percent_decode_lossy("plugin%3Aapp%7Cversion%FF"), "plugin:app|version" + fffd);
}

}  // namespace
}  // namespace velquor::base
