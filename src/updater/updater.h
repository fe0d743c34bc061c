#pragma once
// One use of the updater (a page's check, download or installation, or one automatic cycle): a
// builder derived from the shared settings, built into the Updater that the check, the download
// and the installation work with.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/url.h"
#include "updater/error.h"
#include "updater/headers.h"
#include "updater/settings.h"

namespace velquor::updater {

// The shared settings and the few values a caller may change for this use alone; each starts as
// the settings have it.
struct UpdaterUse {
  std::shared_ptr<const UpdaterSettings> settings;
  HeaderMap headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;   // proxy URL
  std::optional<std::string> target;  // fixed platform key
  bool relaunch = true;               // the installer starts the program again
  // Told where each request goes (the proxy's host and port, or direct): the automatic cycle's log.
  std::function<void(std::string_view line)> trace;
};

struct Updater;

struct UpdaterBuilder : UpdaterUse {
  std::optional<std::vector<base::Url>> endpoints;       // none: the configured ones
  std::optional<std::filesystem::path> executable_path;  // none: the running executable

  // check_header, then the pair replaces every earlier value of that name.
  Result<void, UpdaterError> add_header(std::string_view name, std::string_view value);
  UpdaterBuilder& set_timeout(std::chrono::milliseconds timeout);
  UpdaterBuilder& set_proxy(std::string proxy_url);
  UpdaterBuilder& set_target(std::string target);

  // Errors: no endpoints, the executable path's I/O error, no extraction directory.
  Result<Updater, UpdaterError> build() const;
};

struct Updater : UpdaterUse {
  std::vector<base::Url> endpoints;
  std::string arch;  // "x86_64": the only architecture this program is built for
  std::filesystem::path executable_path;
  std::filesystem::path extract_path;  // the folder that holds the executable
};

// A caller's header pair: the name is checked first ("invalid HTTP header name"), then the value
// ("failed to parse header value").
Result<void, UpdaterError> check_header(std::string_view name, std::string_view value);

// A fresh builder for one use. REQUIRES: settings is not null.
UpdaterBuilder derive_builder(std::shared_ptr<const UpdaterSettings> settings);

}  // namespace velquor::updater
