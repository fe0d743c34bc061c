#pragma once
// The current user's well-known folders, as the system names them: on Linux the XDG base and user
// directories, on Windows the known folders.
#include <filesystem>
#include <string>

#include "base/result.h"

namespace velquor::os {

enum class UserFolder {
  home,
  // The user's own files (Linux: user-dirs.dirs, else the usual name under home).
  desktop, document, download, audio, picture, public_share, video, templates,
  // Program data (Linux: the XDG base directories; Windows: roaming and local application data).
  cache, config, data, local_data,
  font,        // Linux: the data folder's fonts; Windows: the system's fonts folder
  executable,  // Linux: ~/.local/bin or $XDG_BIN_HOME; none on Windows
  runtime,     // Linux: $XDG_RUNTIME_DIR when set; none on Windows
};

// The folder's absolute path, or why this system has none for it.
Result<std::filesystem::path, std::string> user_folder(UserFolder folder);

}  // namespace velquor::os
