/*
 * Reads environment variables and opens files for binary writing through the C library, on systems
 * other than Windows.
 */
#ifndef _WIN32
#include <cstdlib>

#include "os/environment.h"

namespace velquor::os {

std::optional<std::string> environment_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  // A variable set to nothing gives an empty string, not nullopt.
  return std::string(value);
}

std::FILE* open_file_for_writing(const std::filesystem::path& path, bool must_be_new) {
  return std::fopen(path.c_str(), must_be_new ? "wbx" : "wb");
}

}  // namespace velquor::os
#endif
