/*
 * Finds the temporary folder, the user's data folder and the running executable on systems other
 * than Windows.
 */
#ifndef _WIN32
#include <cstdlib>
#include <system_error>

#include "os/folders.h"
#include "os/user_folders.h"

namespace velquor::os {
namespace fs = std::filesystem;

namespace {

// An empty variable counts as unset, so TMPDIR="" falls back to /tmp.
const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

fs::path temp_dir() {
  const char* tmp = non_empty_env("TMPDIR");
  fs::path dir = tmp != nullptr ? fs::path(tmp) : fs::path("/tmp");
  std::error_code ec;
  fs::path absolute = fs::absolute(dir, ec);
  // If the path cannot be made absolute, it is returned as given.
  return ec ? dir : absolute;
}

Result<fs::path, std::string> local_app_data_dir() { return user_folder(UserFolder::local_data); }

Result<fs::path, std::string> executable_path() {
  // The first outcome is kept for the whole process, a failure included.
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
