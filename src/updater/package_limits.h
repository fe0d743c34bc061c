#pragma once
// How large an update package, and what it unpacks to, may be.
#include <cstdint>

namespace velquor::updater {

// What a package of this program can be. The program sets the package size from its build
// settings; the rest are derived from it.
inline constexpr std::uint64_t kDefaultMaxPackageBytes = std::uint64_t{512} * 1024 * 1024;

struct PackageLimits {
  // Counted as the bytes arrive (nothing is decoded on the way) and against an announced
  // Content-Length before the body: a download never holds more.
  std::uint64_t max_package_bytes = kDefaultMaxPackageBytes;
  // A ZIP package is refused before anything is written when its entries declare more than this
  // in all, or are more than this many.
  std::uint64_t max_unpacked_bytes = 4 * kDefaultMaxPackageBytes;
  std::uint64_t max_entries = 4096;
  // Requests for one package within one download: a dropped transfer is resumed where it broke.
  int download_attempts = 4;
};

}  // namespace velquor::updater
