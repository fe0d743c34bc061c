#pragma once
// The base directories a page can name by code in "plugin:path|resolve_directory".
//
// Codes: 1 Audio, 2 Cache, 3 Config, 4 Data, 5 LocalData, 6 Document, 7 Download, 8 Picture,
// 9 Public, 10 Video, 11 Resource, 12 Temp, 13 AppConfig, 14 AppData, 15 AppLocalData,
// 16 AppCache, 17 AppLog, 18 Desktop, 19 Executable, 20 Font, 21 Home, 22 Runtime, 23 Template.
//
// Each names a folder of the current user (os/user_folders.h: the XDG directories on Linux, the
// known folders on Windows); the App* codes add the application identifier to one of them
// (AppLog: LocalData/identifier/logs), Resource is the folder holding the executable and Temp the
// system's temporary folder. A folder the system does not have (Runtime without
// $XDG_RUNTIME_DIR; Executable and Runtime on Windows) answers "unknown path".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "runtime/shell_error.h"

namespace velquor::modules::core {

enum class BaseDirectory : std::uint32_t {
  audio = 1, cache, config, data, local_data, document, download, picture, public_, video,
  resource, temp, app_config, app_data, app_local_data, app_cache, app_log, desktop, executable,
  font, home, runtime, template_,
};

// The directory for code, or nothing when code is outside 1 to 23.
std::optional<BaseDirectory> base_directory_from_code(std::uint32_t code);

// The absolute path of directory, or "unknown path" when the system has none for it.
Result<std::string, runtime::ShellError> base_directory_path(BaseDirectory directory,
                                                             std::string_view app_identifier);

}  // namespace velquor::modules::core
