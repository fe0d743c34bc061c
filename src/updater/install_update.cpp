#include "updater/install_update.h"

#include "updater/update_history.h"

namespace velquor::updater {
namespace {

// The system's environment, except that a started installer is remembered before the process
// ends: the next start-up tells from it whether the update arrived.
class RememberingEnvironment : public ForwardingEnvironment {
 public:
  RememberingEnvironment(InstallEnvironment& inner, const UpdateHistory& history, std::string version)
      : ForwardingEnvironment(inner), history_(history), version_(std::move(version)) {}
  std::intptr_t shell_execute(const std::string& program, const std::string& parameters) override {
    const std::intptr_t result = ForwardingEnvironment::shell_execute(program, parameters);
    if (result > 32) history_.record_started(version_, UpdateHistory::Clock::now());
    return result;
  }

 private:
  const UpdateHistory& history_;
  std::string version_;
};

}  // namespace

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
  const UpdateHistory history(updater.settings->program.data_dir);
  RememberingEnvironment remembering(env, history, update.version);
  return install(install_request_for(updater, update), bytes, remembering);
}

}  // namespace velquor::updater
