#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "os/folders.h"

namespace velquor::os {
namespace fs = std::filesystem;

namespace {

const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

Result<fs::path, std::string> home_dir() {
  if (const char* home = non_empty_env("HOME")) return fs::path(home);
  // A service account may run without HOME; the password database still knows the folder.
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return fs::path(found->pw_dir);
  }
  return make_unexpected(std::string("the home folder of the current user is unknown"));
}

}  // namespace

fs::path temp_dir() {
  const char* tmp = non_empty_env("TMPDIR");
  fs::path dir = tmp != nullptr ? fs::path(tmp) : fs::path("/tmp");
  std::error_code ec;
  fs::path absolute = fs::absolute(dir, ec);
  return ec ? dir : absolute;
}

Result<fs::path, std::string> local_app_data_dir() {
  // The XDG rules ignore a relative XDG_DATA_HOME.
  if (const char* xdg = non_empty_env("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return fs::path(xdg);
  }
  auto home = home_dir();
  if (!home) return make_unexpected(home.error());
  return *home / ".local" / "share";
}

Result<fs::path, std::string> executable_path() {
  static const Result<fs::path, std::string> resolved = []() -> Result<fs::path, std::string> {
    std::error_code ec;
    fs::path path = fs::canonical("/proc/self/exe", ec);
    if (ec) return make_unexpected(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
    return path;
  }();
  return resolved;
}

}  // namespace velquor::os
#endif
