/*
 * Checks small HTTP helpers against fixed tables: the phrase for a status code, the bytes a header
 * name or value may hold, and case-insensitive comparison of ASCII text.
 */
#include <gtest/gtest.h>

#include "base/http_header.h"
#include "base/http_status.h"

namespace velquor::base {
namespace {

TEST(Http, ReasonPhrases) {
  const std::pair<int, const char*> cases[] = {
      {200, "OK"},
      {404, "Not Found"},
      {418, "I'm a teapot"},
      {425, "Too Early"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {308, "Permanent Redirect"},
      {0, "<unknown status code>"},
      {299, "<unknown status code>"},
      {999, "<unknown status code>"},
      {-1, "<unknown status code>"},
  };
  // A code without a phrase gives the placeholder text, whether negative, zero or merely
  // unassigned.
  for (const auto& [status, phrase] : cases) EXPECT_EQ(reason_phrase(status), phrase) << status;
}

TEST(Http, HeaderNamesAndValues) {
  EXPECT_TRUE(is_valid_header_name("Content-Type"));
  EXPECT_TRUE(is_valid_header_name("x!#$%&'*+-.^_`|~9"));
  for (const char* bad : {"", "a b", "a:b", "a\"b", "\xC3\xA9", "a(b"}) {
    EXPECT_FALSE(is_valid_header_name(bad)) << bad;
  }
  EXPECT_TRUE(is_valid_header_value("text \t\x80\xFF"));
  EXPECT_TRUE(is_valid_header_value(" !~"));
  // Every control byte but HTAB, and DEL.
  for (const char* bad : {"a\rb", "a\nb", "a\x01", "a\x08", "a\x0b", "a\x1b[0m", "a\x1f", "a\x7f"}) {
    EXPECT_FALSE(is_valid_header_value(bad)) << bad;
  }
  // The explicit length keeps the NUL in the string; without it the string would end at "a", which
  // is a valid value.
  EXPECT_FALSE(is_valid_header_value(std::string("a\0b", 3)));
  EXPECT_TRUE(is_visible_ascii("https://x.example\t ~"));
  EXPECT_FALSE(is_visible_ascii("caf\xC3\xA9"));
  EXPECT_FALSE(is_visible_ascii("a\x7F"));
  EXPECT_TRUE(iequals("Content-TYPE", "content-type"));
  EXPECT_FALSE(iequals("content-type", "content-typ"));
  // The last bytes, A9 and 89, differ just in bit 0x20, as ASCII letter cases do, so folding must
  // leave non-ASCII bytes alone.
  EXPECT_FALSE(iequals("\xC3\xA9", "\xC3\x89"));
}

}  // namespace
}  // namespace velquor::base
