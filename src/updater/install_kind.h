#pragma once
// Recognising what kind of installer package a verified download is.
#include <string_view>

#include "base/result.h"
#include "updater/error.h"

namespace velquor::updater {

enum class InstallerKind {
  zip,  // an archive holding the installer
  exe,  // an executable installer
  msi,  // a Windows Installer package
};

// By the leading bytes: ZIP signatures, "MZ", or the compound-file signature of .msi packages;
// anything else is "invalid updater binary format".
Result<InstallerKind, UpdaterError> recognise_installer_kind(std::string_view bytes);

}  // namespace velquor::updater
