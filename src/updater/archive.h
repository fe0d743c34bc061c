#pragma once
// Unpacking a ZIP update package into its working folder and finding the installer inside.
#include <filesystem>
#include <string_view>
#include <utility>

#include "base/result.h"
#include "updater/error.h"
#include "updater/install_kind.h"
#include "updater/package_limits.h"

namespace velquor::updater {

// Extracts every entry into folder. An unreadable archive, or an entry that would land outside
// folder (absolute path, drive letter, "..", a ':' in a name, a symbolic link), fails with the
// archive-invalid kind; what was extracted before stays. More entries, or more declared bytes in
// all, than limits allow are refused before anything is written; an entry that unpacks to more
// than it declared is cut off there and fails.
Result<void, UpdaterError> extract_zip(std::string_view bytes, const std::filesystem::path& folder,
                                       const PackageLimits& limits = {});

// The first top-level entry of folder, in directory-listing order, whose extension is exactly
// "exe" or "msi"; else "binary for the current target not found in the archive".
Result<std::pair<std::filesystem::path, InstallerKind>, UpdaterError> find_installer(
    const std::filesystem::path& folder);

}  // namespace velquor::updater
