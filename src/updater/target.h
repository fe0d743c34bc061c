#pragma once
// The platform an update is chosen for: system name, architecture and the package kind the
// program was distributed as. The backend's platform profile picks one of these.
#include <string>

namespace velquor::updater {

struct UpdaterTarget {
  std::string os;           // "windows"; default {{target}} value and fallback-key prefix
  std::string arch;         // "x86_64"
  std::string bundle_type;  // "deb", "rpm", "appimage", "msi", "nsis" or "unknown"

  static UpdaterTarget for_windows() { return {"windows", "x86_64", "nsis"}; }
  static UpdaterTarget for_linux() { return {"linux", "x86_64", "deb"}; }
  bool operator==(const UpdaterTarget&) const = default;
};

}  // namespace velquor::updater
