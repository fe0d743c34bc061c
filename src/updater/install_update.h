#pragma once
// Installing an offered update as the updater that found it says.
#include <string_view>

#include "base/result.h"
#include "updater/error.h"
#include "updater/install.h"
#include "updater/install_environment.h"
#include "updater/update.h"
#include "updater/updater.h"

namespace velquor::updater {

// The installation request: the product, the update's version, the Windows install mode ("passive"
// without Windows settings), installer arguments, program arguments, the use's relaunch flag and
// the settings' hook.
InstallRequest install_request_for(const Updater& updater, const Update& update);

// install() with that request; does not return once the installer has started.
Result<void, UpdaterError> install_update(const Updater& updater, const Update& update, std::string_view bytes,
                                          InstallEnvironment& env);

}  // namespace velquor::updater
