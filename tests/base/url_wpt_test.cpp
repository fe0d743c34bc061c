// The URL parser against the web platform's own conformance data.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/url.h"

namespace velquor::base {
namespace {

// Runs parse_url over a JSON file of URL cases and compares the parts of each result with the
// expected ones. The text is first rid of lone surrogates, then parsed; check_case turns an entry
// into a list of mismatches, using the name-to-value map from attributes. Inputs in
// kKnownDifferences must still mismatch, so the list cannot go stale. Without the file the test is
// skipped.
const char* const kData = VELQUOR_SOURCE_DIR "/../shared/testdata/wpt/urltestdata.json";

// Inputs whose expected result cannot be reached, with the reason.
const std::map<std::string, std::string> kKnownDifferences = {
    // U+2603 is valid under UTS #46 but disallowed by IDNA2008, which libidn2 enforces.
    {"ftp://%e2%98%83", "libidn2 applies IDNA2008 validity: a snowman is disallowed"},
    {"https://%e2%98%83", "libidn2 applies IDNA2008 validity: a snowman is disallowed"},
};

// JSON text with lone UTF-16 surrogate escapes replaced by U+FFFD, as a browser turns such
// strings into UTF-8 before parsing them; the JSON reader refuses lone surrogates.
std::string replace_lone_surrogates(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  auto surrogate_at = [&](std::size_t i, unsigned lo, unsigned hi) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return false;
    const unsigned v = std::stoul(text.substr(i + 2, 4), nullptr, 16);
    return v >= lo && v <= hi;
  };
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    // Two-character escapes are copied whole. Otherwise the second backslash of an escaped
    // backslash followed by ud800 would be read as the start of a surrogate escape.
    if (text[i + 1] != 'u') {
      out.append(text, i, 2);
      i += 2;
      continue;
    }
    if (surrogate_at(i, 0xD800, 0xDBFF) && surrogate_at(i + 6, 0xDC00, 0xDFFF)) {
      out.append(text, i, 12);
      i += 12;
    } else if (surrogate_at(i, 0xD800, 0xDFFF)) {
      out += "\\uFFFD";
      i += 6;
    } else {
      out.append(text, i, 6);
      i += 6;
    }
  }
  return out;
}

// The keys are the field names of the data file, since check_case looks them up in the entry. An
// empty query or fragment gives "" just as an absent one does, without the ? or #.
std::map<std::string, std::string> attributes(const Url& url) {
  const std::string port = url.port ? std::to_string(*url.port) : "";
  const std::string hostname = url.host.value_or("");
  return {
      {"href", url.href()},
      {"protocol", url.scheme + ":"},
      {"username", url.username},
      {"password", url.password},
      {"host", port.empty() ? hostname : hostname + ":" + port},
      {"hostname", hostname},
      {"port", port},
      {"pathname", url.path},
      {"search", url.query && !url.query->empty() ? "?" + *url.query : ""},
      {"hash", url.fragment && !url.fragment->empty() ? "#" + *url.fragment : ""},
      {"origin", url.origin()},
  };
}

// The mismatches of one case, empty when it passes.
std::string check_case(const nlohmann::json& entry) {
  const std::string input = entry.at("input").get<std::string>();
  std::optional<Url> base;
  if (entry.contains("base") && entry["base"].is_string()) {
    // A base that does not parse counts as a mismatch even if the entry expects failure, because
    // this returns before that flag is read.
    auto parsed = parse_url(entry["base"].get<std::string>());
    if (!parsed) return "base did not parse: " + parsed.error();
    base = *parsed;
  }
  auto url = parse_url(input, base ? &*base : nullptr);
  if (entry.value("failure", false)) {
    return url ? "expected failure, got " + url->href() : "";
  }
  if (!url) return "unexpected failure: " + url.error();
  std::string problems;
  for (const auto& [name, actual] : attributes(*url)) {
    // An entry need not list every attribute; those it leaves out are not compared.
    if (!entry.contains(name)) continue;
    const std::string expected = entry[name].get<std::string>();
    if (actual != expected) {
      problems += fmt::format("{}: got \"{}\", expected \"{}\"; ", name, actual, expected);
    }
  }
  return problems;
}

TEST(UrlConformance, MatchesWebPlatformData) {
  if (!std::filesystem::exists(kData)) {
    // A checkout without the shared data may skip; a CI run must not pass without it.
    const char* ci = std::getenv("CI");
    if (ci != nullptr && std::string_view(ci) == "true") FAIL() << "conformance data not found at " << kData;
    GTEST_SKIP() << "conformance data not found at " << kData;
  }
  std::ifstream file(kData);
  std::stringstream text;
  text << file.rdbuf();
  const auto cases = nlohmann::json::parse(replace_lone_surrogates(text.str()));
  int checked = 0;
  for (const auto& entry : cases) {
    if (!entry.is_object()) continue;
    const std::string input = entry.at("input").get<std::string>();
    const std::string problems = check_case(entry);
    ++checked;
    const bool known = kKnownDifferences.count(input) > 0;
    if (known) {
      EXPECT_FALSE(problems.empty()) << "now passes, drop it from the known list: " << input;
    } else {
      EXPECT_TRUE(problems.empty())
          << "input \"" << input << "\" base \"" << entry.value("base", nlohmann::json()).dump()
          << "\": " << problems;
    }
  }
  EXPECT_GT(checked, 500);
}

}  // namespace
}  // namespace velquor::base
