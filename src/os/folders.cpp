#include "os/folders.h"

#include <fmt/format.h>

namespace velquor::os {

Result<std::filesystem::path, std::string> program_folder_in(const std::filesystem::path& local_app_data,
                                                              std::string_view identifier) {
  const bool plain = !identifier.empty() && identifier != "." && identifier != ".." &&
                     identifier.find_first_of("/\\:") == std::string_view::npos;
  if (!plain) {
    return make_unexpected(fmt::format("invalid application identifier for the data folder: \"{}\"", identifier));
  }
  return local_app_data / std::filesystem::path(std::string(identifier));
}

}  // namespace velquor::os
