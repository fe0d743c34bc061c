#pragma once
// Everything the program does differently by operating system, as one value that the backend
// chooses: the source that narrower records are cut from. bridge::ScriptProfile is what the page
// scripts see of it (with a web view's https-scheme option applied); the updater's UpdaterTarget
// is the release platform it asks its service for.
#include <string>

namespace velquor::platform {

struct PlatformProfile {
  std::string os_name;            // "windows", "linux"
  std::string ipc_base;           // "http://ipc.localhost/" or "ipc://localhost/"
  std::string asset_base;         // "http://shell.localhost/" or "shell://localhost/"
  std::string path_separator;     // "\\" or "/"
  std::string path_delimiter;     // ";" or ":"
  std::string target_os;          // updater platform keys: "windows", "linux"
  std::string target_arch;        // "x86_64"
  std::string bundle_type;        // "nsis", "deb", ...

  // The product's values, which tests of the portable core assert on any host.
  static PlatformProfile for_windows();
  // WebKitGTK cannot intercept http:, so the shell's schemes keep their own names here.
  static PlatformProfile for_linux();
};

}  // namespace velquor::platform
