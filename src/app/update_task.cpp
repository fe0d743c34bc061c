#include "app/update_task.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "context/build_settings.h"
#include "updater/cycle.h"
#include "updater/install_environment.h"
#include "updater/updater.h"

namespace velquor::app {
namespace {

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
  std::string extra_ca{context::build::extra_ca_file};
  if (!extra_ca.empty()) {
    options.configure_client = [extra_ca](updater::HttpClientSettings& settings) {
      // Read at each use: the dev service makes its authority on its first start.
      settings.ca_pem = read_file("/etc/ssl/certs/ca-certificates.crt") + "\n" + read_file(extra_ca);
    };
  }
  return options;
}

void run_program_update_cycle(const runtime::AppHandle& app) {
  auto state = app.state<updater::UpdaterState>();
  if (!state) return;
  const auto& package = app.context().package;
  updater::SystemInstallEnvironment env;
  updater::run_update_cycle(*state, {package.product_name, package.version, app.args()}, env);
}

Result<void, std::string> start_background_update(const runtime::AppHandle& app) {
  std::chrono::milliseconds period = std::chrono::seconds(context::build::update_period_seconds);
  updater::start_update_task(app.executor(), period, [app] { run_program_update_cycle(app); });
  return {};
}

}  // namespace velquor::app
