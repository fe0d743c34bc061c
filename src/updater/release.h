#pragma once
// The release answer of an update endpoint, read and validated.
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/json.h"
#include "base/result.h"
#include "base/rfc3339.h"
#include "base/semver.h"

namespace velquor::updater {

struct ReleaseManifestPlatform {
  std::string url;        // absolute URL of the package
  std::string signature;  // base64 of the minisign signature file
  bool operator==(const ReleaseManifestPlatform&) const = default;
};

using PlatformMap = std::map<std::string, ReleaseManifestPlatform>;

struct ReleaseInfo {
  base::Version version;
  std::optional<std::string> notes;
  std::optional<base::DateTime> pub_date;
  // Static form: one entry per platform key. Dynamic form: the one entry for every platform.
  std::variant<PlatformMap, ReleaseManifestPlatform> packages;
};

// Far more values than any release answer holds (a version, notes, a date, a few platforms), few
// enough that the answer's value stays within a few megabytes whatever its elements.
inline constexpr std::size_t kMaxReleaseValues = 100000;

// The JSON of an endpoint's answer body. The body comes from the network: parsing takes linear
// time and refuses nesting too deep to handle safely and more than kMaxReleaseValues values. The
// error is the parser's text.
Result<Json, std::string> parse_release_answer(std::string_view body);

// Reads a release answer. The error is the JSON failure text: "missing field `version`", the
// version parser's message, "invalid value for `pub_date`: {}", the `url` / `signature` texts of
// the dynamic form, or a type error.
Result<ReleaseInfo, std::string> interpret_release(const Json& answer);

}  // namespace velquor::updater
