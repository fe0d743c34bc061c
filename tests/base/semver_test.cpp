/*
 * Pins down how version text is parsed, printed, compared for equality and ordered. The tests
 * build their values through one helper that reports a refused text as a failure. Equality looks
 * at the text of every part, while ordering ranks numeric identifiers by value, so two versions
 * can be unequal and still rank alike.
 */
#include "base/semver.h"

#include <gtest/gtest.h>

namespace velquor::base {
namespace {

// The error is read just when the check fails, because the streamed operands are evaluated only
// then. A refused text yields a default Version, so the calling test runs on.
Version v(const char* text) {
  auto parsed = parse_version(text);
  EXPECT_TRUE(parsed) << text << ": " << parsed.error();
  return parsed.value_or(Version{});
}

TEST(Version, ParsesAndPrintsCanonically) {
  for (const char* text : {"0.0.0", "1.1.2", "1.2.3-rc.1+build.5", "1.0.0-alpha-1.0a+001.x-y",
                           "18446744073709551615.0.0", "1.0.0+0.build"}) {
    // The first number of one row, 18446744073709551615, is the largest that 64 bits hold; one
    // more is refused in the next test.
    EXPECT_EQ(v(text).to_string(), text);
  }
  const Version full = v("10.20.30-pre.7+b.01");
  EXPECT_EQ(full.major, 10u);
  EXPECT_EQ(full.minor, 20u);
  EXPECT_EQ(full.patch, 30u);
  EXPECT_EQ(full.pre, (std::vector<std::string>{"pre", "7"}));
  // Build identifiers keep their leading zeros, so they are held as text; a numeric pre-release
  // identifier such as "01" is refused instead.
  EXPECT_EQ(full.build, (std::vector<std::string>{"b", "01"}));
}

TEST(Version, RejectsMalformedText) {
  for (const char* text : {"",
                           "1",
                           "1.2",
                           "1.2.3.4",
                           "v1.2.3",
                           "01.2.3",
                           "1.02.3",
                           "1.2.03",
                           "1.2.3-",
                           "1.2.3-01",
                           "1.2.3-a..b",
                           "1.2.3+",
                           "1.2.3+a..b",
                           "1.2.3-a+",
                           "1.2.3-é",
                           "1.2.3 ",
                           " 1.2.3",
                           "1.2.-3",
                           "18446744073709551616.0.0",
                           "1.2.3-rc+b+c",
                           "a.b.c",
                           "1..3"}) {
    auto parsed = parse_version(text);
    EXPECT_FALSE(parsed) << "accepted \"" << text << "\"";
    if (!parsed) {
      EXPECT_FALSE(parsed.error().empty());
    }
  }
  EXPECT_EQ(parse_version("1.2.03").error(), "leading zero in patch version number");
  EXPECT_EQ(parse_version("99999999999999999999.0.0").error(), "major version number too large");
}

TEST(Version, OrdersWithBuildMetadataBreakingTies) {
  // Each is strictly below the next.
  const char* ascending[] = {
      "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
      "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
      "1.0.0+1",      "1.0.0+2",       "1.0.0+10",         "1.0.0+10.a",
      "1.0.0+a",      "1.0.0+b",       "1.1.2-rc.1",       "1.1.2",
      "1.1.2+7",      "1.1.3-beta.1",  "1.10.0",           "2.0.0",
  };
  // Comparing neighbours is enough if the order is transitive. Numeric identifiers compare as
  // numbers (beta.2 before beta.11) and rank below words (10.a before a); a release ranks above
  // its pre-releases and below the same release with build metadata.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    const Version a = v(ascending[i]), b = v(ascending[i + 1]);
    EXPECT_TRUE(a < b) << ascending[i] << " < " << ascending[i + 1];
    EXPECT_TRUE(b > a) << ascending[i + 1] << " > " << ascending[i];
    EXPECT_FALSE(a == b);
  }
}

TEST(Version, EqualityCoversEveryPart) {
  EXPECT_EQ(v("1.2.3-rc.1+b.2"), v("1.2.3-rc.1+b.2"));
  EXPECT_NE(v("1.2.3+b"), v("1.2.3"));
  EXPECT_NE(v("1.2.3+7"), v("1.2.3+007"));
}

TEST(Version, NumericBuildIdentifiersRankByValue) {
  const std::pair<const char*, const char*> alike[] = {
      {"1.1.2+7", "1.1.2+007"}, {"1.1.2+10.a", "1.1.2+0010.a"}, {"1.0.0-rc.1+0", "1.0.0-rc.1+000"}};
  for (const auto& [a, b] : alike) {
    // The ordering is weak: equivalent versions may still differ under ==, as 7 and 007 do, so a
    // result of equivalent must not be taken for equality.
    EXPECT_EQ(v(a) <=> v(b), std::weak_ordering::equivalent) << a << " and " << b;
    EXPECT_FALSE(v(a) > v(b)) << a << " > " << b;
    EXPECT_FALSE(v(b) > v(a)) << b << " > " << a;
  }
  EXPECT_TRUE(v("1.1.2+8") > v("1.1.2+007"));
}

}  // namespace
}  // namespace velquor::base
