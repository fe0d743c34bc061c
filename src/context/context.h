#pragma once
// The generated context: every configured value of the program, fixed when it is built.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/semver.h"
#include "base/url.h"
#include "context/access_table.h"
#include "context/asset_table.h"
#include "context/manifest.h"
#include "context/window_config.h"

namespace velquor::context {

struct PackageInfo {
  std::string product_name;
  base::Version version;
  std::string package_name;
  std::string authors;
  std::string description;
};

struct SecurityConfig {
  std::optional<std::string> csp;  // none: pages are served unchanged
  bool freeze_prototype = false;
  std::string pattern = "brownfield";
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  std::string frontend_dist;          // "../dist": the assets were embedded from there
  std::vector<std::string> bundle_icons;
  std::optional<std::string> fixed_webview_runtime;  // none
  nlohmann::ordered_json modules;      // the module section: {"updater": {...}}
};

// An RGBA image, 4 bytes a pixel in the order red, green, blue, alpha.
struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string rgba;
};

struct Context {
  AppConfig config;
  const AssetTable* assets = nullptr;
  std::optional<Icon> default_window_icon;
  PackageInfo package;
  AccessTable access;
  std::map<std::string, PermissionManifest> manifests;

  // The module section's entry for name, JSON null when there is none.
  nlohmann::ordered_json module_config(std::string_view name) const;
};

// Builds the context. A value that cannot be parsed is a fatal error: it throws, and the caller
// (the context thread) turns that into the fatal exit.
Context make_context();

}  // namespace velquor::context
