#pragma once
// The program's own update task, started by the set-up hook: check at once, then one period after
// each cycle has ended; install what it finds without asking.
#include <filesystem>

#include "platform/types.h"
#include "runtime/app.h"
#include "updater/options.h"
#include "updater/target.h"

namespace velquor::app {

// The program's set-up hook: starts the background update task and returns at once.
Result<void, std::string> start_background_update(const runtime::AppHandle& app);

// Where the program's cycles leave their trace: "updater.log" in the program's data folder
// (the local application-data folder and the application identifier); empty when the system
// names no such folder.
std::filesystem::path update_log_path(const runtime::AppHandle& app);

// The updater module's options: all empty, except that a dev build also trusts the dev
// service's certificate authority next to the system's.
updater::UpdaterOptions updater_options();
updater::UpdaterTarget updater_target(const platform::PlatformProfile& profile);

}  // namespace velquor::app
