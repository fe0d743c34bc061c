#include "updater/install_update.h"

namespace velquor::updater {

InstallRequest install_request_for(const Updater& updater, const Update& update) {
  const UpdaterSettings& settings = *updater.settings;
  InstallRequest request;
  request.product_name = settings.program.product_name;
  request.version = update.version;
  request.mode = settings.install_mode();
  request.installer_args = settings.installer_args();
  request.program_args = settings.program.arguments;
  request.relaunch = updater.relaunch;
  request.before_exit = settings.options.on_before_exit;
  request.limits = settings.options.package_limits;
  return request;
}

Result<void, UpdaterError> install_update(const Updater& updater, const Update& update, std::string_view bytes,
                                          InstallEnvironment& env) {
  return install(install_request_for(updater, update), bytes, env);
}

}  // namespace velquor::updater
