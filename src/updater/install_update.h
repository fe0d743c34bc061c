#pragma once
// Installing an offered update with the settings it carries.
#include <string_view>

#include "base/result.h"
#include "updater/error.h"
#include "updater/install.h"
#include "updater/install_environment.h"
#include "updater/update.h"

namespace velquor::updater {

// The installation request of an update: its product, version, Windows install mode ("passive"
// without Windows settings), installer arguments, program arguments, relaunch flag and hook.
InstallRequest install_request_for(const Update& update);

// install() with that request; does not return once the installer has started.
Result<void, UpdaterError> install_update(const Update& update, std::string_view bytes,
                                          InstallEnvironment& env);

}  // namespace velquor::updater
