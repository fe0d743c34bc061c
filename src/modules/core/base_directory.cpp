#include "modules/core/base_directory.h"

#include "os/folders.h"

namespace velquor::modules::core {

std::optional<BaseDirectory> base_directory_from_code(std::uint32_t code) {
  if (code < 1 || code > static_cast<std::uint32_t>(BaseDirectory::template_)) return std::nullopt;
  return static_cast<BaseDirectory>(code);
}

Result<std::string, runtime::ShellError> base_directory_path(BaseDirectory directory,
                                                             std::string_view app_identifier) {
  switch (directory) {
    case BaseDirectory::local_data:
    case BaseDirectory::app_local_data: {
      auto folder = os::local_app_data_dir();
      if (!folder) return make_unexpected(runtime::ShellError::unknown_path());
      if (directory == BaseDirectory::app_local_data) *folder /= std::string(app_identifier);
      return folder->string();
    }
    case BaseDirectory::resource: {
      auto program = os::executable_path();
      if (!program) return make_unexpected(runtime::ShellError::unknown_path());
      return program->parent_path().string();
    }
    case BaseDirectory::temp:
      return os::temp_dir().string();
    default:
      return make_unexpected(runtime::ShellError::unknown_path());
  }
}

}  // namespace velquor::modules::core
