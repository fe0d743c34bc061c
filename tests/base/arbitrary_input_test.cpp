// Every parser of outside text answers arbitrary bytes with a value or an error, never a crash.
#include <gtest/gtest.h>

#include <random>

#include "base/base64.h"
#include "base/glob.h"
#include "base/media_type.h"
#include "base/percent.h"
#include "base/rfc3339.h"
#include "base/semver.h"

namespace velquor::base {
namespace {

TEST(ArbitraryInput, ParsersNeverCrash) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(11);
  const std::string alphabet = "0123456789.-+:TZ=/;\"\\[]!*?%abzAZ \t\x80\xff\xc3";
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    // Lengths run from 0 to 31, so the empty text is covered too.
    const int length = static_cast<int>(random() % 32);
    for (int j = 0; j < length; ++j) text += alphabet[random() % alphabet.size()];
    if (auto v = parse_version(text)) {
      EXPECT_EQ(parse_version(v->to_string()), v);
    }
    if (auto t = parse_rfc3339(text)) {
      // Values are compared, not texts: formatting normalizes, for example a lower-case "z" to
      // "Z".
      EXPECT_EQ(parse_rfc3339(format_rfc3339(*t)), t);
    }
    if (auto bytes = base64_decode(text)) {
      // Here the text itself must come back, because only canonical base64 is accepted.
      EXPECT_EQ(base64_encode(*bytes), text);
    }
    if (auto pattern = LabelPattern::compile(text)) pattern->matches(text);
    parse_media_type(text);
    EXPECT_TRUE(is_valid_utf8(percent_decode_lossy(text)));
  }
}

}  // namespace
}  // namespace velquor::base
