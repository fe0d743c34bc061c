#pragma once
// Installing a verified package: write it to a fresh working folder, start its installer through
// the shell and end this process so the installer can replace the program.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "updater/config.h"
#include "updater/error.h"
#include "updater/install_environment.h"
#include "updater/package_limits.h"

namespace velquor::updater {

struct InstallRequest {
  std::string product_name;  // "Velquor"
  std::string version;       // the update's version text
  WindowsInstallMode mode = WindowsInstallMode::passive;
  std::vector<std::string> installer_args;  // configured installer arguments
  std::vector<std::string> program_args;    // this program's arguments, program path first
  bool relaunch = true;                     // ask the installer to start the program again
  std::function<void()> before_exit;        // run just before the installer starts, if set
  PackageLimits limits;                     // what a ZIP package may unpack to
};

// Does not return once the installer has started (env.exit(0) ends the process); returns the
// failure otherwise. The working folder is always kept; a written installer file is deleted
// again on any failure after it was written.
Result<void, UpdaterError> install(const InstallRequest& request, std::string_view bytes,
                                   InstallEnvironment& env);

// The error for a ShellExecuteW result of 32 or less.
UpdaterError shell_execute_failure(std::intptr_t code);

}  // namespace velquor::updater
