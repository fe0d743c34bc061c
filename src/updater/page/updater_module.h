#pragma once
// The "updater" module: the page's way to check, download and install updates. A thin adapter
// from a page's call to the updater's core (check.h, download.h, install_update.h), and the
// module's set-up, which reads the updater's settings once.
#include <memory>

#include "runtime/module.h"
#include "updater/install_environment.h"
#include "updater/options.h"
#include "updater/target.h"

namespace velquor::updater {

// Set-up reads the "updater" configuration entry, validates it with options (a failure stops the
// application's start) and keeps the UpdaterSettings as managed state. The commands check,
// download, install and download_and_install run on the executor. env is where installers
// start and the process ends (the real system unless a test supplies its own); platform is what
// updates are chosen for.
runtime::Module updater_module(UpdaterOptions options, UpdaterTarget platform,
                               std::shared_ptr<InstallEnvironment> env = std::make_shared<SystemInstallEnvironment>());

}  // namespace velquor::updater
