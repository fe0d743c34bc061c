/*
 * Parses, prints and orders semantic versions. Parsing cuts the text from the right: build
 * metadata first, then the pre-release, then the three numbers; the first error ends it, so a
 * fault in the build metadata is reported before one in the major number. Ordering runs the other
 * way, from major down to build metadata, and compares identifiers pair by pair as text, without
 * converting them to integers.
 */
#include "base/semver.h"

#include <fmt/format.h>

namespace velquor::base {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool is_numeric(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

Result<std::uint64_t, std::string> parse_number(std::string_view text, const char* what) {
  if (text.empty()) return make_unexpected(fmt::format("empty {} version number", what));
  if (!is_numeric(text)) {
    return make_unexpected(fmt::format("invalid character in {} version number", what));
  }
  if (text.size() > 1 && text[0] == '0') {
    return make_unexpected(fmt::format("leading zero in {} version number", what));
  }
  std::uint64_t value = 0;
  for (char c : text) {
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the value cannot wrap: 1844674407370955161 still accepts the
    // digit 5, giving UINT64_MAX, but not 6.
    if (value > (UINT64_MAX - digit) / 10) {
      return make_unexpected(fmt::format("{} version number too large", what));
    }
    value = value * 10 + digit;
  }
  return value;
}

Result<std::vector<std::string>, std::string> parse_identifiers(std::string_view text,
                                                                bool pre_release) {
  const char* what = pre_release ? "pre-release" : "build metadata";
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view id =
        text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // Also catches empty text, a trailing dot and doubled dots: "1.2.3+" and "1.2.3-a..b" both
    // fail here.
    if (id.empty()) return make_unexpected(fmt::format("empty identifier in {}", what));
    for (char c : id) {
      if (!is_identifier_char(c)) {
        return make_unexpected(fmt::format("invalid character in {}", what));
      }
    }
    // Build metadata may have leading zeros, so "+01" passes while "-01" is refused; "-0" and
    // "-0a" are fine.
    if (pre_release && is_numeric(id) && id.size() > 1 && id[0] == '0') {
      return make_unexpected(std::string("leading zero in numeric pre-release identifier"));
    }
    out.emplace_back(id);
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

// Numeric identifiers by value (any length, leading zeros ignored), below alphanumeric ones,
// which compare in ASCII order.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  const bool na = is_numeric(a), nb = is_numeric(b);
  if (na && nb) {
    // For an identifier of zeros alone the search returns npos, and min limits the cut to its
    // length: "000" and "0" both become empty and so compare equal.
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    // With leading zeros gone, the longer number is the larger, so 10 ranks above 9; at equal
    // length text order is numeric order. No identifier is too long for this.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_lists(const std::vector<std::string>& a,
                                   const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (auto c = compare_identifier(a[i], b[i]); c != 0) return c;
  }
  // When all shared positions are equal the shorter list is lower: "alpha" comes before "alpha.1".
  return a.size() <=> b.size();
}

}  // namespace

std::string Version::to_string() const {
  std::string out = fmt::format("{}.{}.{}", major, minor, patch);
  for (std::size_t i = 0; i < pre.size(); ++i) {
    out += i == 0 ? '-' : '.';
    out += pre[i];
  }
  for (std::size_t i = 0; i < build.size(); ++i) {
    out += i == 0 ? '+' : '.';
    out += build[i];
  }
  return out;
}

std::weak_ordering Version::operator<=>(const Version& other) const {
  if (auto c = major <=> other.major; c != 0) return c;
  if (auto c = minor <=> other.minor; c != 0) return c;
  if (auto c = patch <=> other.patch; c != 0) return c;
  // A release ranks above its own pre-releases, 1.0.0 above 1.0.0-rc. This must come before
  // compare_lists, which would put the empty list lowest.
  if (pre.empty() != other.pre.empty()) {
    return pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (auto c = compare_lists(pre, other.pre); c != 0) return c;
  return compare_lists(build, other.build);
}

// Stricter than the ordering: 1.0.0+7 and 1.0.0+007 are unequal here although neither is less than
// the other.
bool Version::operator==(const Version& other) const {
  return major == other.major && minor == other.minor && patch == other.patch && pre == other.pre &&
         build == other.build;
}

Result<Version, std::string> parse_version(std::string_view text) {
  if (text.empty()) return make_unexpected(std::string("empty string, expected a semver version"));
  Version v;
  std::string_view rest = text;
  // The "+" must be cut off before looking for "-", since build metadata may hold hyphens: in
  // "1.0.0+a-b" the hyphen starts no pre-release.
  const std::size_t plus = rest.find('+');
  if (plus != std::string_view::npos) {
    auto build = parse_identifiers(rest.substr(plus + 1), false);
    if (!build) return make_unexpected(build.error());
    v.build = std::move(*build);
    rest = rest.substr(0, plus);
  }
  // Just the first hyphen separates; later ones belong to the identifiers, so "1.0.0-a-b" has the
  // single identifier "a-b".
  const std::size_t dash = rest.find('-');
  if (dash != std::string_view::npos) {
    auto pre = parse_identifiers(rest.substr(dash + 1), true);
    if (!pre) return make_unexpected(pre.error());
    v.pre = std::move(*pre);
    rest = rest.substr(0, dash);
  }
  const std::size_t dot1 = rest.find('.');
  // If there is no first dot, npos is passed on, because dot1 + 1 would wrap to 0 and search from
  // the start.
  const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : rest.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos) {
    return make_unexpected(std::string("expected major.minor.patch"));
  }
  auto major = parse_number(rest.substr(0, dot1), "major");
  if (!major) return make_unexpected(major.error());
  auto minor = parse_number(rest.substr(dot1 + 1, dot2 - dot1 - 1), "minor");
  if (!minor) return make_unexpected(minor.error());
  auto patch = parse_number(rest.substr(dot2 + 1), "patch");
  if (!patch) return make_unexpected(patch.error());
  v.major = *major;
  v.minor = *minor;
  v.patch = *patch;
  return v;
}

}  // namespace velquor::base
