#include "platform/download_file.h"

#include <system_error>

namespace velquor::platform {
namespace fs = std::filesystem;

fs::path download_part_path(const fs::path& target) {
  // Joined as paths, not as narrow strings, so that a name in any script stays intact on Windows.
  fs::path name(".");
  name += target.filename();
  name += ".velquor-part";
  return target.parent_path() / name;
}

Result<void, std::string> complete_download(const fs::path& part, const fs::path& target) {
  std::error_code error;
  fs::rename(part, target, error);
  if (!error) return {};
  discard_download(part);
  return make_unexpected(error.message());
}

void discard_download(const fs::path& part) {
  std::error_code ignored;
  fs::remove(part, ignored);
}

}  // namespace velquor::platform
