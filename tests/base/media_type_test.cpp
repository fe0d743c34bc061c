/*
 * Parses media types and compares the essence and the parameters, or expects a refusal. A
 * malformed type or subtype refuses the whole text, while a malformed parameter is only left out.
 */
#include "base/media_type.h"

#include <gtest/gtest.h>

namespace velquor::base {
namespace {

using Parameters = std::vector<std::pair<std::string, std::string>>;

TEST(MediaType, ParsesLikeBrowsers) {
  struct Case {
    const char* text;
    const char* essence;
    Parameters parameters;
  };
  // Type, subtype and parameter names become lower case; values keep theirs. The first of two
  // equal names wins, and "z=" is dropped although the quoted empty value of "q" is kept.
  const Case cases[] = {
      {"application/json", "application/json", {}},
      {" Text/HTML ; Charset=UTF-8 ", "text/html", {{"charset", "UTF-8"}}},
      {"text/plain;charset=\"a\\\"b;c\";x=1", "text/plain", {{"charset", "a\"b;c"}, {"x", "1"}}},
      {"a/b;x=1;x=2", "a/b", {{"x", "1"}}},
      {"a/b;=1;y;z=;ok=v", "a/b", {{"ok", "v"}}},
      {"a/b;q=\"unterminated", "a/b", {{"q", "unterminated"}}},
      {"a/b;q=\"\"", "a/b", {{"q", ""}}},
      {"a/b;bad name=1;good=1", "a/b", {{"good", "1"}}},
      {"application/octet-stream;", "application/octet-stream", {}},
  };
  for (const auto& c : cases) {
    auto parsed = parse_media_type(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(parsed->essence(), c.essence) << c.text;
    EXPECT_EQ(parsed->parameters, c.parameters) << c.text;
  }
}

TEST(MediaType, RefusesUnparseableText) {
  // In "text/html x" no semicolon ends the subtype, so the space falls inside it and is refused.
  for (const char* text : {"", "text", "text/", "/html", "te xt/html", "text/ht(ml", "text/html x",
                           "\xC3\xA9/x", "text /html"}) {
    EXPECT_FALSE(parse_media_type(text)) << text;
  }
}

}  // namespace
}  // namespace velquor::base
