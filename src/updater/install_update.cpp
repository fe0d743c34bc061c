#include "updater/install_update.h"

namespace velquor::updater {

InstallRequest install_request_for(const Update& update) {
  InstallRequest request;
  request.product_name = update.product_name;
  request.version = update.version;
  request.mode = update.config.windows ? update.config.windows->install_mode : WindowsInstallMode::passive;
  request.installer_args = update.installer_args;
  request.program_args = update.arguments;
  request.relaunch = update.relaunch;
  request.before_exit = update.on_before_exit;
  return request;
}

Result<void, UpdaterError> install_update(const Update& update, std::string_view bytes,
                                          InstallEnvironment& env) {
  return install(install_request_for(update), bytes, env);
}

}  // namespace velquor::updater
