#include "app/update_task.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

#include "context/build_settings.h"
#include "updater/cycle.h"
#include "updater/install_environment.h"
#include "updater/settings.h"
#include "updater/update_history.h"

namespace velquor::app {
namespace {

// Long enough for the largest package over a slow line; a cycle still busy then is stopped, so
// that the next one still comes.
constexpr std::chrono::milliseconds kCycleLimit = std::chrono::hours(3);

// A file that can't be opened gives an empty string, not an error.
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
  auto folder = updater::program_data_dir(app.context().config.identifier);
  if (folder.empty()) return {};
  return folder / "updater.log";
}

Result<void, std::string> start_background_update(const runtime::AppHandle& app) {
  std::chrono::milliseconds period = std::chrono::seconds(context::build::update_period_seconds);
  auto log = std::make_shared<updater::UpdateLog>(update_log_path(app));
  auto settled = std::make_shared<std::atomic<bool>>(false);
  auto run_cycle = [app, log, settled](std::stop_token stop) {
    // The window is up and the loop runs: whatever the previous run's installer hoped for has now
    // come true or not. Done on the update task's worker, before its first check, so that a file
    // the system refuses never reaches the loop.
    if (!settled->exchange(true)) {
      const updater::UpdateHistory history(updater::program_data_dir(app.context().config.identifier));
      const base::Version& running = app.context().package.version;
      for (const std::string& line : history.settle(running, updater::UpdateHistory::Clock::now())) log->write(line);
      history.announce_started(running);
    }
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
