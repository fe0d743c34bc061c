#pragma once
// Well-known folders of the current user and the running executable.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velquor::os {

// The system's temporary folder, made absolute against the current folder.
std::filesystem::path temp_dir();
// The per-user local application-data folder (Windows: FOLDERID_LocalAppData; Linux: the XDG data
// home, $XDG_DATA_HOME or ~/.local/share).
Result<std::filesystem::path, std::string> local_app_data_dir();
// The program's own folder under local_app_data: local_app_data / identifier, where the identifier
// must be one plain folder name, never a path that leaves the user's data. The error says which
// identifier was refused.
Result<std::filesystem::path, std::string> program_folder_in(const std::filesystem::path& local_app_data,
                                                              std::string_view identifier);
// The running executable with every link followed, worked out once per process.
Result<std::filesystem::path, std::string> executable_path();

}  // namespace velquor::os
