#pragma once
// One use of the updater: a builder derived from the module state, built into an Updater.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/semver.h"
#include "base/url.h"
#include "updater/options.h"

namespace velquor::updater {

// The running program as the updater sees it.
struct UpdaterApp {
  std::string product_name = "Velquor";
  base::Version current_version;
  std::vector<std::string> arguments;  // the program's own command line, program path first
};

// Settings that the builder collects and the built updater carries over unchanged.
struct UpdaterSettings {
  std::string product_name;
  base::Version current_version;
  UpdaterConfig config;
  UpdaterTarget platform;
  VersionComparator version_comparator;  // none: offer only newer releases
  std::optional<std::string> target;     // fixed platform key
  HeaderMap headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
  bool no_proxy = false;
  std::vector<std::string> installer_args;
  std::vector<std::string> arguments;
  bool relaunch = true;
  BeforeExitHook on_before_exit;
  HttpClientHook configure_client;
};

struct Updater;

struct UpdaterBuilder : UpdaterSettings {
  std::optional<std::vector<base::Url>> endpoints;     // none: the configured ones
  std::optional<std::filesystem::path> executable_path;  // none: the running executable

  // Checks the name ("invalid HTTP header name") before the value ("failed to parse header
  // value"); a valid pair replaces every earlier value of that name.
  Result<void, UpdaterError> add_header(std::string_view name, std::string_view value);
  UpdaterBuilder& set_timeout(std::chrono::milliseconds timeout);
  UpdaterBuilder& set_proxy(std::string proxy_url);
  UpdaterBuilder& set_target(std::string target);

  // Errors: no endpoints, the executable path's I/O error, no extraction directory.
  Result<Updater, UpdaterError> build() const;
};

struct Updater : UpdaterSettings {
  std::vector<base::Url> endpoints;
  std::string arch;  // "x86_64": the only architecture this program is built for
  std::filesystem::path executable_path;
  std::filesystem::path extract_path;  // the folder that holds the executable
};

// A fresh builder from the module state and the running program.
UpdaterBuilder derive_builder(const UpdaterState& state, const UpdaterApp& app);

// The comparison installed by "allowDowngrades": any release whose version differs.
VersionComparator offer_any_other_version();

}  // namespace velquor::updater
