/*
 * Combines the configuration with the module's options into one settings value, and supplies
 * defaults where the "windows" section is absent.
 */
#include "updater/settings.h"

namespace velquor::updater {

const std::vector<std::string>& UpdaterSettings::installer_args() const {
  // Static because a reference is returned and has to outlive the call.
  static const std::vector<std::string> none;
  return config.windows ? config.windows->installer_args : none;
}

WindowsInstallMode UpdaterSettings::install_mode() const {
  return config.windows ? config.windows->install_mode : WindowsInstallMode::passive;
}

Result<UpdaterSettings, UpdaterError> read_updater_settings(const Json& config_json, UpdaterOptions options,
                                                            UpdaterTarget platform, RunningProgram program) {
  auto config = parse_updater_config(config_json);
  if (!config) return make_unexpected(UpdaterError::of(UpdaterErrorKind::json, config.error()));
  if (!config->dangerous_insecure_transport_protocol) {
    for (const auto& endpoint : config->endpoints) {
      if (endpoint.scheme != "https") return make_unexpected(UpdaterError::insecure_endpoint());
    }
  }
  // An option's key replaces the configured one; without it the configured key stays.
  if (options.pubkey) config->pubkey = *options.pubkey;
  if (config->windows) {
    auto& args = config->windows->installer_args;
    // Configured arguments come first, the options' after them. Without "windows" the options'
    // arguments are not merged.
    args.insert(args.end(), options.installer_args.begin(), options.installer_args.end());
  }
  return UpdaterSettings{std::move(program), std::move(*config), std::move(platform), std::move(options)};
}

}  // namespace velquor::updater
