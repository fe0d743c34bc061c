#include "app/update_task.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

#include "context/build_settings.h"
#include "os/folders.h"
#include "updater/cycle.h"
#include "updater/install_environment.h"
#include "updater/settings.h"

namespace velquor::app {
namespace {

// Long enough for the largest package over a slow line; a cycle still busy then is stopped, so
// that the next one still comes.
constexpr std::chrono::milliseconds kCycleLimit = std::chrono::hours(3);

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

updater::UpdaterTarget updater_target(const platform::PlatformProfile& profile) {
  return {profile.target_os, profile.target_arch, profile.bundle_type};
}

updater::UpdaterOptions updater_options() {
  updater::UpdaterOptions options;
  auto& limits = options.package_limits;
  limits.max_package_bytes = context::build::update_max_package_bytes;
  // An installer packed in a ZIP shrinks by a few times at most.
  limits.max_unpacked_bytes = 4 * limits.max_package_bytes;
  std::string extra_ca{context::build::extra_ca_file};
  if (!extra_ca.empty()) {
    options.configure_client = [extra_ca, system{std::string(context::build::system_ca_bundle)}](
                                   updater::HttpClientSettings& settings) {
      // Read at each use: the dev service makes its authority on its first start.
      settings.ca_pem = (system.empty() ? std::string() : read_file(system) + "\n") + read_file(extra_ca);
    };
  }
  return options;
}

std::filesystem::path update_log_path(const runtime::AppHandle& app) {
  auto local_app_data = os::local_app_data_dir();
  if (!local_app_data) return {};
  return *local_app_data / std::filesystem::path(app.context().config.identifier) / "updater.log";
}

Result<void, std::string> start_background_update(const runtime::AppHandle& app) {
  std::chrono::milliseconds period = std::chrono::seconds(context::build::update_period_seconds);
  auto log = std::make_shared<updater::UpdateLog>(update_log_path(app));
  auto run_cycle = [app, log](std::stop_token stop) {
    std::shared_ptr<const updater::UpdaterSettings> settings = app.state<updater::UpdaterSettings>();
    if (!settings) return log->write("update check failed: the updater module is not set up");
    updater::SystemInstallEnvironment env;
    updater::run_update_cycle(settings, env, *log, std::move(stop));
  };
  updater::start_update_task(app.executor(), period, kCycleLimit, std::move(run_cycle),
                             [log](std::string_view line) { log->write(line); });
  return {};
}

}  // namespace velquor::app
