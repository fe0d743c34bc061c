// Reading release answers and deciding what is offered: pure JSON, no server.
#include <gtest/gtest.h>

#include <ostream>

#include "loopback_updater.h"
#include "updater/offer.h"
#include "updater/release.h"

namespace velquor::updater {
namespace {

using test::version;

// Leaves target unset, so the platform is looked up through the fallback keys unless a test sets
// one. The settings are finished before they move into the shared const object.
Updater windows_updater(std::string_view current, bool allow_downgrades = false) {
  auto settings = test::loopback_settings(current);
  settings.config.allow_downgrades = allow_downgrades;
  Updater updater;
  updater.settings = std::make_shared<const UpdaterSettings>(std::move(settings));
  updater.arch = "x86_64";
  return updater;
}

// One member of the platforms object without outer braces, so that two can be joined with a comma.
// The two URLs differ, which shows the entry that was picked.
constexpr const char* kNsis = R"("windows-x86_64-nsis":{"url":"https://h/nsis.exe","signature":"s1"})";
constexpr const char* kPlain = R"("windows-x86_64":{"url":"https://h/plain.exe","signature":"s2"})";

std::string static_answer(std::string_view version_text, std::string_view platforms = kNsis) {
  return std::string(R"({"version":")") + std::string(version_text) + R"(","platforms":{)" +
         std::string(platforms) + "}}";
}

// A non-empty error is checked first and makes the offered and url fields irrelevant. Its value
// "*" accepts whatever text the failure carries; any other text must match exactly.
struct OfferCase {
  const char* name;
  std::string answer;
  const char* current;
  bool allow_downgrades;
  const char* offered;  // offered version; "" when not offered
  const char* url;      // chosen package when offered
  const char* error;    // error text, when the check fails
};

// Test names show the case, not its bytes.
void PrintTo(const OfferCase& c, std::ostream* os) { *os << c.name; }

class OfferTable : public ::testing::TestWithParam<OfferCase> {};

// Takes one answer through both steps: interpret_release reads the JSON, then offer_update
// compares versions and picks a package. An error from either step ends up in offered, so the
// checks below need not know which step failed.
TEST_P(OfferTable, Decides) {
  const auto& c = GetParam();
  const Json raw = Json::parse(c.answer);
  auto outcome = interpret_release(raw).map_error([](std::string text) {
    return UpdaterError::of(UpdaterErrorKind::json, std::move(text));
  });
  // offer_update runs only when there is a release to pass. It gets its own copy of the JSON,
  // leaving raw for the comparison at the end.
  Result<std::optional<Update>, UpdaterError> offered =
      outcome ? offer_update(windows_updater(c.current, c.allow_downgrades), *outcome, Json(raw), "windows")
              : Result<std::optional<Update>, UpdaterError>(make_unexpected(outcome.error()));
  if (*c.error) {
    ASSERT_FALSE(offered.has_value()) << c.name;
    if (std::string_view(c.error) != "*") {
      EXPECT_EQ(offered.error().text(), c.error);
    }
    return;
  }
  ASSERT_TRUE(offered.has_value()) << offered.error().text();
  // Finding no update is a success with an empty optional, not an error.
  if (!*c.offered) {
    EXPECT_FALSE(offered->has_value());
    return;
  }
  ASSERT_TRUE(offered->has_value());
  // The offered version is the parsed form, so an answer of v1.2.0 is expected as 1.2.0.
  EXPECT_EQ((*offered)->version, c.offered);
  EXPECT_EQ((*offered)->download_url, c.url);
  EXPECT_EQ((*offered)->current_version, c.current);
  EXPECT_EQ((*offered)->raw_json, raw);
}

// The table keeps a pointer into this string, so it must outlive the test run; a temporary would
// leave that pointer dangling. The keys are listed in the order they are tried.
const std::string kNoFallback =
    R"(None of the fallback platforms `["windows-x86_64-nsis", "windows-x86_64"]` were found in the response `platforms` object)";

INSTANTIATE_TEST_SUITE_P(
    Release, OfferTable,
    ::testing::Values(
        OfferCase{"same", static_answer("1.1.2"), "1.1.2", false, "", "", ""},
        OfferCase{"pre_of_next", static_answer("1.1.3-beta.1"), "1.1.2", false, "1.1.3-beta.1", "https://h/nsis.exe", ""},
        OfferCase{"pre_of_same", static_answer("1.1.2-rc.1"), "1.1.2", false, "", "", ""},
        OfferCase{"build_breaks_tie", static_answer("1.1.2+7"), "1.1.2", false, "1.1.2+7", "https://h/nsis.exe", ""},
        OfferCase{"build_numbers_by_value", static_answer("1.1.2+7"), "1.1.2+007", false, "", "", ""},
        OfferCase{"downgrade_allowed", static_answer("1.0.0"), "1.1.2", true, "1.0.0", "https://h/nsis.exe", ""},
        OfferCase{"downgrade_same", static_answer("1.1.2"), "1.1.2", true, "", "", ""},
        OfferCase{"older", static_answer("1.0.0"), "1.1.2", false, "", "", ""},
        OfferCase{"v_prefix", static_answer("v1.2.0"), "1.1.2", false, "1.2.0", "https://h/nsis.exe", ""},
        OfferCase{"vv_prefix", static_answer("vv1.2.0"), "1.1.2", false, "1.2.0", "https://h/nsis.exe", ""},
        OfferCase{"name_for_version", R"({"name":"1.2.0","url":"https://h/d.exe","signature":"s"})", "1.1.2", false, "1.2.0", "https://h/d.exe", ""},
        OfferCase{"second_fallback", static_answer("1.2.0", kPlain), "1.1.2", false, "1.2.0", "https://h/plain.exe", ""},
        OfferCase{"first_fallback_wins", static_answer("1.2.0", std::string(kPlain) + "," + kNsis), "1.1.2", false, "1.2.0", "https://h/nsis.exe", ""},
        OfferCase{"platforms_over_top_level", R"({"version":"1.2.0","url":"https://h/top.exe","signature":"t","platforms":{)" + std::string(kNsis) + "}}", "1.1.2", false, "1.2.0", "https://h/nsis.exe", ""},
        OfferCase{"null_date", R"({"version":"1.2.0","pub_date":null,"url":"https://h/d.exe","signature":"s"})", "1.1.2", false, "1.2.0", "https://h/d.exe", ""},
        OfferCase{"empty_platforms", R"({"version":"1.2.0","platforms":{}})", "1.1.2", false, "", "", kNoFallback.c_str()},
        OfferCase{"keys_case_sensitive", static_answer("1.2.0", R"("Windows-x86_64":{"url":"https://h/x","signature":"s"})"), "1.1.2", false, "", "", kNoFallback.c_str()},
        OfferCase{"missing_version", R"({"url":"https://h/d.exe","signature":"s"})", "1.1.2", false, "", "", "missing field `version`"},
        OfferCase{"capital_v", static_answer("V1.2.0"), "1.1.2", false, "", "", "*"},
        OfferCase{"date_without_time", R"({"version":"1.2.0","pub_date":"2024-01-02","url":"https://h/d.exe","signature":"s"})", "1.1.2", false, "", "", "*"},
        OfferCase{"no_url", R"({"version":"1.2.0","signature":"s"})", "1.1.2", false, "", "", "the `url` field was not set on the updater response"},
        OfferCase{"null_signature", R"({"version":"1.2.0","url":"https://h/d.exe","signature":null})", "1.1.2", false, "", "", "the `signature` field was not set on the updater response"},
        OfferCase{"version_not_text", R"({"version":120,"url":"https://h/d.exe","signature":"s"})", "1.1.2", false, "", "", "invalid type: integer `120`, expected a string"}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows marked "*" fail with another parser's text: only the wrapping is ours.
TEST(ReleaseAnswer, ParserMessagesAreWrapped) {
  auto capital = interpret_release(Json::parse(static_answer("V1.2.0")));
  ASSERT_FALSE(capital.has_value());
  // Asks the version parser for the expected text, so a change in its wording does not break this
  // test. It also shows that the capital V reaches the parser unchanged.
  EXPECT_EQ(capital.error(), base::parse_version("V1.2.0").error());

  auto date = interpret_release(
      Json::parse(R"({"version":"1.2.0","pub_date":"2024-01-02","url":"https://h/d","signature":"s"})"));
  ASSERT_FALSE(date.has_value());
  // Only the prefix is compared, because the rest comes from the date parser.
  EXPECT_TRUE(date.error().starts_with("invalid value for `pub_date`: ")) << date.error();
}

// An answer of many tiny elements is refused once it holds more values than any release answer
// needs, however small its text; one just within the bound is read.
TEST(ReleaseAnswer, ValuesAreBounded) {
  auto answer_with = [](std::size_t extra) {
    std::string text = R"({"version":"1.2.0","url":"https://h/d.exe","signature":"s","extra":[)";
    for (std::size_t i = 0; i < extra; ++i) text += i == 0 ? "0" : ",0";
    return text + "]}";
  };
  // The object and its four member values (the last one the array) are five values.
  auto within = parse_release_answer(answer_with(kMaxReleaseValues - 5));
  ASSERT_TRUE(within.has_value()) << within.error();
  auto over = parse_release_answer(answer_with(kMaxReleaseValues - 4));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), "more than 100000 values");
}

TEST(ReleaseAnswer, KeepsDateAndNotes) {
  auto release = interpret_release(Json::parse(
      R"({"version":"1.2.0","notes":"fixes","pub_date":"2024-01-02T03:04:05.5+02:00","url":"https://h/d","signature":"s"})"));
  ASSERT_TRUE(release.has_value()) << release.error();
  EXPECT_EQ(release->notes, "fixes");
  ASSERT_TRUE(release->pub_date.has_value());
  // The date keeps its +02:00 offset and its half second; turning it into UTC would fail here.
  EXPECT_EQ(base::format_rfc3339(*release->pub_date), "2024-01-02T03:04:05.5+02:00");
}

// The answer holds only the windows-x86_64-nsis entry, which the fallback keys would find. Once
// target is set there is no fallback, and the error names that one key instead of the list.
TEST(PlatformChoice, FixedTargetIsTheOnlyKeyTried) {
  auto updater = windows_updater("1.1.2");
  updater.target = "windows-x86_64";
  auto release = interpret_release(Json::parse(static_answer("1.2.0"))).value();
  auto chosen = choose_platform(updater, release);
  ASSERT_FALSE(chosen.has_value());
  EXPECT_EQ(chosen.error().text(),
            "the platform `windows-x86_64` was not found in the response `platforms` object");
}

// A known package kind adds a more specific key in front of the plain one, and this order is the
// preference when an answer holds both. The kind "unknown" adds none.
TEST(PlatformChoice, UnknownPackageKindLeavesOneKey) {
  EXPECT_EQ(fallback_platform_keys({"windows", "x86_64", "unknown"}, "x86_64"),
            std::vector<std::string>{"windows-x86_64"});
  EXPECT_EQ(fallback_platform_keys(UpdaterTarget::for_windows(), "x86_64"),
            (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
}

}  // namespace
}  // namespace velquor::updater
