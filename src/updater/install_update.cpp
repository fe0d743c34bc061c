#include "updater/install_update.h"

#include "updater/update_history.h"

namespace velquor::updater {
namespace {

// The system's environment, except that a started installer is remembered before the process
// ends: the next start-up tells from it whether the update arrived.
class RememberingEnvironment : public InstallEnvironment {
 public:
  RememberingEnvironment(InstallEnvironment& inner, const UpdateHistory& history, std::string version)
      : inner_(inner), history_(history), version_(std::move(version)) {}
  std::filesystem::path temp_dir() override { return inner_.temp_dir(); }
  Result<std::string, std::string> random_name_chars(std::size_t count) override {
    return inner_.random_name_chars(count);
  }
  std::optional<std::string> variable(const std::string& name) override { return inner_.variable(name); }
  std::intptr_t shell_execute(const std::string& program, const std::string& parameters) override {
    const std::intptr_t result = inner_.shell_execute(program, parameters);
    if (result > 32) history_.record_started(version_, UpdateHistory::Clock::now());
    return result;
  }
  void exit(int status) override { inner_.exit(status); }

 private:
  InstallEnvironment& inner_;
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
