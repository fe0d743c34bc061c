/*
 * Compiles label patterns and matches them against labels, then checks that malformed ones are
 * refused with a message. A match covers the whole label and respects case, and source() must give
 * the pattern back unchanged.
 */
#include "base/glob.h"

#include <gtest/gtest.h>

namespace velquor::base {
namespace {

struct Case {
  const char* pattern;
  const char* label;
  bool matches;
};

TEST(LabelPattern, MatchesWholeLabel) {
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main2", false},
      {"main", "mai", false},
      {"*", "", true},
      {"*", "anything", true},
      {"ma*", "main", true},
      {"*n", "main", true},
      {"m*i*n", "main", true},
      {"m*x", "main", false},
      {"?ain", "main", true},
      {"?", "", false},
      {"??", "é!", true},
      {"[mn]ain", "nain", true},
      {"[mn]ain", "pain", false},
      {"w[a-c]", "wb", true},
      {"w[a-c]", "wd", false},
      {"w[!a]", "wb", true},
      {"w[!a]", "wa", false},
      {"[]]", "]", true},
      {"[!]]", "a", true},
      {"a[-x]", "a-", true},
      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"win-*-[0-9]", "win-x-7", true},
  };
  for (const auto& c : cases) {
    auto pattern = LabelPattern::compile(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error();
    EXPECT_EQ(pattern->matches(c.label), c.matches) << c.pattern << " vs " << c.label;
    EXPECT_EQ(pattern->source(), c.pattern);
  }
}

TEST(LabelPattern, RejectsUnclosedSet) {
  // "[]" is unclosed because its "]" counts as a member, while "a[z-a]" is closed but has its
  // range backwards.
  for (const char* text : {"[", "ma[in", "[!", "[]", "a[z-a]"}) {
    auto pattern = LabelPattern::compile(text);
    ASSERT_FALSE(pattern) << text;
    EXPECT_FALSE(pattern.error().empty());
  }
  EXPECT_EQ(LabelPattern::compile("ma[in").error(), "unclosed \"[\" at offset 2 of pattern");
}

}  // namespace
}  // namespace velquor::base
