#pragma once
// The record of an offered release: what the download, the installation and the page need.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/rfc3339.h"
#include "updater/config.h"
#include "updater/headers.h"
#include "updater/http_client.h"
#include "updater/options.h"
#include "updater/target.h"

namespace velquor::updater {

// Hooks are std::function values, so copies call the same hook targets. The raw answer came from
// the network: it is moved along, and handed to the page, never copied.
struct Update {
  std::string current_version;  // canonical text of the running version
  std::string version;          // canonical text of the offered version ("v1.2.0" becomes "1.2.0")
  std::optional<base::DateTime> date;
  std::optional<std::string> body;  // release notes
  Json raw_json;                    // the endpoint's answer exactly as received
  std::string download_url;
  std::string signature;  // base64 of the minisign signature file
  std::string target;     // the platform value the check used ({{target}})

  std::string product_name;
  UpdaterConfig config;
  UpdaterTarget platform;

  HeaderMap headers;
  std::optional<std::chrono::milliseconds> timeout;
  std::optional<std::string> proxy;
  bool no_proxy = false;
  HttpClientHook configure_client;

  std::vector<std::string> installer_args;
  std::vector<std::string> arguments;  // the program's own command line, program path first
  BeforeExitHook on_before_exit;
  bool relaunch = true;
  std::filesystem::path executable_path;
  std::filesystem::path extract_path;
};

}  // namespace velquor::updater
