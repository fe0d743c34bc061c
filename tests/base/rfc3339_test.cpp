/*
 * Parses timestamps, prints them in one canonical form and refuses text outside the grammar or the
 * calendar. Input may have a small "t" or "z", or a space between date and time; output uses
 * capitals, drops trailing zeros of the fraction and writes a zero offset as "Z". Local fields and
 * offset are kept apart, with no conversion to UTC.
 */
#include "base/rfc3339.h"

#include <gtest/gtest.h>

namespace velquor::base {
namespace {

TEST(Rfc3339, ParsesAndFormats) {
  // Second 60 is accepted by its local time: 23:59:60-05:30 is 05:29:60 in UTC, yet it parses and
  // prints unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"2024-02-29T12:30:45Z", "2024-02-29T12:30:45Z"},
      {"2024-01-01t00:00:00z", "2024-01-01T00:00:00Z"},
      {"2024-01-01 23:59:59+02:00", "2024-01-01T23:59:59+02:00"},
      {"1999-12-31T23:59:60-05:30", "1999-12-31T23:59:60-05:30"},
      {"2024-06-01T10:00:00.500Z", "2024-06-01T10:00:00.5Z"},
      {"2024-06-01T10:00:00.000000000+00:00", "2024-06-01T10:00:00Z"},
      {"2024-06-01T10:00:00.123456789-00:00", "2024-06-01T10:00:00.123456789Z"},
      {"2000-02-29T00:00:00.01+14:00", "2000-02-29T00:00:00.01+14:00"},
      {"0001-01-01T00:00:00Z", "0001-01-01T00:00:00Z"},
  };
  for (const auto& [text, canonical] : cases) {
    auto parsed = parse_rfc3339(text);
    ASSERT_TRUE(parsed) << text << ": " << parsed.error();
    EXPECT_EQ(format_rfc3339(*parsed), canonical) << text;
  }
  const DateTime t = *parse_rfc3339("2023-11-05T07:08:09.25-03:15");
  // The last two fields are nanoseconds and offset minutes: .25 gives 250000000, and -03:15 gives
  // -(3 * 60 + 15) = -195, the sign covering hours and minutes alike.
  EXPECT_EQ(t, (DateTime{2023, 11, 5, 7, 8, 9, 250'000'000, -195}));
}

TEST(Rfc3339, RejectsMalformedText) {
  // 1900 is no leap year, being divisible by 100 but not by 400, whereas 2000 is accepted above.
  // Several rows sit just past a limit: second 61, ten fraction digits, offset hour 24 and offset
  // minute 60.
  for (const char* text : {"",
                           "2024-01-01",
                           "2024-01-01T",
                           "2024-01-01T10:00Z",
                           "2024-01-01T10:00:00",
                           "2023-02-29T00:00:00Z",
                           "1900-02-29T00:00:00Z",
                           "2024-13-01T00:00:00Z",
                           "2024-00-10T00:00:00Z",
                           "2024-04-31T00:00:00Z",
                           "2024-01-01T24:00:00Z",
                           "2024-01-01T10:60:00Z",
                           "2024-01-01T10:00:61Z",
                           "2024-01-01T10:00:00.Z",
                           "2024-01-01T10:00:00.1234567891Z",
                           "2024-01-01T10:00:00+2:00",
                           "2024-01-01T10:00:00+24:00",
                           "2024-01-01T10:00:00+02:60",
                           "2024-01-01X10:00:00Z",
                           "24-01-01T10:00:00Z",
                           "2024-1-01T10:00:00Z",
                           "2024-01-01T10:00:00Zjunk",
                           "+2024-01-01T10:00:00Z",
                           "2024-01-01T10:00:00+0200"}) {
    auto parsed = parse_rfc3339(text);
    EXPECT_FALSE(parsed) << "accepted \"" << text << "\"";
    // EXPECT_FALSE does not leave the loop, so error() is read only if there is one.
    if (!parsed) {
      EXPECT_FALSE(parsed.error().empty());
    }
  }
  EXPECT_EQ(parse_rfc3339("2024-01-01").error(), "missing time after the date");
}

}  // namespace
}  // namespace velquor::base
