#pragma once
// The updater's settings: the configuration and the module's options, read once when the module
// is set up and then shared, unchanged, by every check, download, installation and automatic
// cycle (each holds a std::shared_ptr<const UpdaterSettings>).
#include <filesystem>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/semver.h"
#include "updater/config.h"
#include "updater/error.h"
#include "updater/options.h"
#include "updater/target.h"

namespace velquor::updater {

// The running program as the updater sees it.
struct RunningProgram {
  std::string product_name = "Velquor";
  base::Version current_version;
  std::vector<std::string> arguments;  // the program's own command line, program path first
  std::filesystem::path data_dir;      // the program's data folder; empty when it has none
};

struct UpdaterSettings {
  RunningProgram program;
  UpdaterConfig config;    // with the options' public key and installer arguments applied
  UpdaterTarget platform;  // what updates are chosen for
  UpdaterOptions options;  // as the module was constructed; its key and arguments are in config

  // "installerArgs" of "windows"; none without "windows".
  const std::vector<std::string>& installer_args() const;
  // "installMode" of "windows"; "passive" without "windows".
  WindowsInstallMode install_mode() const;
};

// The module's set-up: reads the "updater" entry (kind json with the reader's text), refuses
// endpoints that are not https unless "dangerousInsecureTransportProtocol" (kind insecure
// endpoint), then applies the options' public key and installer arguments.
Result<UpdaterSettings, UpdaterError> read_updater_settings(const Json& config, UpdaterOptions options,
                                                            UpdaterTarget platform, RunningProgram program);

}  // namespace velquor::updater
