#pragma once
// What the updater module is constructed with (options) and what its set-up stores (state).
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/semver.h"
#include "updater/config.h"
#include "updater/error.h"
#include "updater/headers.h"
#include "updater/http_client.h"
#include "updater/release.h"
#include "updater/target.h"

namespace velquor::updater {

// Decides whether a release is offered, given the running version and the release.
using VersionComparator = std::function<bool(const base::Version& current, const ReleaseInfo& release)>;
// Runs just before an installer is started.
using BeforeExitHook = std::function<void()>;

// Fixed when the module is constructed; this program leaves every option empty.
struct UpdaterOptions {
  std::optional<std::string> pubkey;  // replaces the configured "pubkey"
  std::optional<std::string> target;  // fixed platform key
  HeaderMap headers;                  // sent with every check and download
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;  // proxy URL
  bool no_proxy = false;
  std::vector<std::string> installer_args;  // appended to "installerArgs" when "windows" is set
  VersionComparator version_comparator;
  BeforeExitHook on_before_exit;
  HttpClientHook configure_client;
};

// Written once by the module's set-up, read-only afterwards.
struct UpdaterState {
  UpdaterConfig config;
  UpdaterTarget platform;
  std::optional<std::string> target;
  VersionComparator version_comparator;
  HeaderMap headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
  bool no_proxy = false;
  BeforeExitHook on_before_exit;
  HttpClientHook configure_client;
};

// The module's set-up: reads the "updater" entry (kind json with the reader's text), refuses
// endpoints that are not https unless "dangerousInsecureTransportProtocol" (kind insecure
// endpoint), then applies the options' public key and installer arguments.
Result<UpdaterState, UpdaterError> set_up_updater(const Json& config, UpdaterOptions options,
                                                  UpdaterTarget platform);

}  // namespace velquor::updater
