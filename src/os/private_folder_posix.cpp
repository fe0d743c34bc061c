#ifndef _WIN32
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "os/private_folder.h"

namespace velquor::os {

Result<bool, std::string> create_private_folder(const std::filesystem::path& folder) {
  // The mode is given at creation, so the folder is never open to others, not even for a moment;
  // a umask can only take bits away.
  if (::mkdir(folder.c_str(), 0700) == 0) return true;
  const int error = errno;
  if (error == EEXIST) return false;
  return make_unexpected(std::system_category().message(error) + " (os error " + std::to_string(error) + ")");
}

}  // namespace velquor::os
#endif
