#pragma once
// What the updater module is constructed with: the caller's own choices, read once at set-up
// into UpdaterSettings (settings.h) and not looked at again. This program leaves all of them
// empty but for the dev build's certificate authority.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/semver.h"
#include "updater/headers.h"
#include "updater/http_client.h"
#include "updater/package_limits.h"
#include "updater/release.h"

namespace velquor::updater {

// Decides whether a release is offered, given the running version and the release.
using VersionComparator = std::function<bool(const base::Version& current, const ReleaseInfo& release)>;
// Runs just before an installer is started.
using BeforeExitHook = std::function<void()>;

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
  PackageLimits package_limits;
};

}  // namespace velquor::updater
