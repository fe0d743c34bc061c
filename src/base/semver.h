#pragma once
// Semantic Versioning 2.0.0 with this system's ordering: build metadata breaks ties.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velquor::base {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers, in order
  std::vector<std::string> build;  // build metadata identifiers, in order

  // Canonical text: "1.2.3-rc.1+build.5".
  std::string to_string() const;
  // Order: major, minor, patch, pre-release as SemVer says, then build metadata (numeric
  // identifiers as numbers, so "+7" and "+007" rank alike; numeric below alphanumeric, ASCII
  // otherwise, shorter prefix first, empty lowest).
  std::weak_ordering operator<=>(const Version& other) const;
  // Equal in every part as written, build metadata included.
  bool operator==(const Version& other) const;
};

// Strict SemVer 2.0.0 parse (no leading "v", no leading zeros in numeric parts); the error is a
// short English description.
Result<Version, std::string> parse_version(std::string_view text);

}  // namespace velquor::base
