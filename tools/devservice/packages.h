#pragma once
// The update packages the service offers: a ZIP holding a recording setup.exe, or an "exe".
#include <filesystem>
#include <string>

#include "base/result.h"
#include "release_offer.h"

namespace velquor::devservice {

// File name of the package for this version and kind, e.g. "Velquor-1.2.0-setup.zip".
std::string package_file_name(const std::string& version, PackageKind kind);

// The POSIX shell script shipped as setup.exe: it writes its arguments, one per line, to
// $VELQUOR_INSTALLER_RECORD or else to `record_file`.
std::string installer_script(const std::string& version, const std::filesystem::path& record_file);

// Writes the package to `target` (replacing it): the ZIP with setup.exe at its top level, or
// bytes beginning with "MZ".
Result<void, std::string> write_package(PackageKind kind, const std::string& version,
                                        const std::filesystem::path& record_file,
                                        const std::filesystem::path& target);

}  // namespace velquor::devservice
