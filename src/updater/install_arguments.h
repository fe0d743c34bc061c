#pragma once
// The command line handed to an installer: escaping of the program's own arguments and the
// argument list for each installer kind and install mode.
#include <optional>
#include <string>
#include <vector>

#include "updater/config.h"
#include "updater/install_kind.h"

namespace velquor::updater {

// One program argument as the executable installer's /ARGS must carry it.
std::string escape_for_executable_installer(const std::string& arg);
// One program argument as it goes inside LAUNCHAPPARGS="..." of Windows Installer.
std::string escape_for_windows_installer(const std::string& arg);

struct InstallerCommand {
  InstallerKind kind;  // exe or msi
  WindowsInstallMode mode;
  std::string installer_path;
  bool relaunch = true;
  std::vector<std::string> program_args;    // program path first; it is never passed on
  std::vector<std::string> installer_args;  // configured, passed as they are
};

// The argument list, in order, for an exe or msi installer.
std::vector<std::string> installer_arguments(const InstallerCommand& command);
// The argument list joined with single blanks.
std::string installer_parameters(const InstallerCommand& command);
// The program that opens a Windows Installer package: SYSTEMROOT\System32\msiexec.exe, or just
// "msiexec.exe" when SYSTEMROOT is unset or not text.
std::string msiexec_program(const std::optional<std::string>& system_root);

}  // namespace velquor::updater
