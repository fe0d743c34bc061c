/*
 * Builds the program's Context from constants, build settings, the embedded assets and the
 * executable's icon. make_context fills it in one pass, and the manifests must be in place before
 * the access table is resolved from them. A bad window URL, version or access table throws
 * std::runtime_error, while a missing icon merely leaves the optional empty.
 */
#include "context/context.h"

#include <stdexcept>

#include <fmt/format.h>

#include "context/access_grant.h"
#include "context/build_settings.h"
#include "context/default_icon.h"

namespace velquor::context {
namespace {

constexpr std::string_view product_name = "Velquor";
constexpr std::string_view version_text = build::version;

// Parsing and re-serialising stores the address in the parser's normal form and stops start-up on
// a malformed service origin.
std::string dashboard_url() {
  const std::string text = std::string(build::service_origin) + "/dashboard";
  auto url = base::parse_url(text);
  if (!url) throw std::runtime_error(fmt::format("invalid window url {}: {}", text, url.error()));
  return url->href();
}

WindowConfig main_window() {
  WindowConfig w;
  w.label = "main";
  w.create = true;
  w.url = dashboard_url();
  w.user_agent =
      "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/130.0 Safari/537.36 Edg/130.0 VelquorDesktop/" + std::string(version_text);
  w.drag_drop_enabled = true;
  w.center = true;
  w.width = 1366;
  w.height = 768;
  w.min_width = 1024;
  w.min_height = 640;
  w.title = "فلكور - إدارة المبيعات والمخزون";
  w.maximized = true;
  w.title_bar_style = "Visible";
  w.scroll_bar_style = "default";
  // Every other field keeps the record's default, which is this program's value.
  return w;
}

nlohmann::ordered_json module_section() {
  nlohmann::ordered_json updater = nlohmann::ordered_json::object();
  // The text is concatenated, not passed to fmt, so the double braces around current_version stay
  // in the endpoint literally.
  updater["endpoints"] = nlohmann::ordered_json::array(
      {std::string(build::service_origin) + "/api/public/desktop-update?current={{current_version}}"});
  updater["pubkey"] = std::string(build::updater_pubkey);
  // The JSON library reads a list of pairs that start with a string as an object, so this gives
  // {"installMode": "quiet"}.
  updater["windows"] = {{"installMode", "quiet"}};
  nlohmann::ordered_json section = nlohmann::ordered_json::object();
  section["updater"] = std::move(updater);
  return section;
}

AppConfig app_config() {
  AppConfig config;
  config.product_name = std::string(product_name);
  config.version = std::string(version_text);
  config.identifier = std::string(build::app_identifier);
  config.windows.push_back(main_window());
  config.security = SecurityConfig{std::nullopt, false, "brownfield"};
  config.frontend_dist = "../dist";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.ico", "icons/icon.png"};
  config.fixed_webview_runtime = std::nullopt;
  config.modules = module_section();
  return config;
}

// The configuration keeps the version as text; here the same text must also parse as a structured
// version.
PackageInfo package_info() {
  auto version = base::parse_version(version_text);
  if (!version) {
    throw std::runtime_error(fmt::format("invalid version {}: {}", version_text, version.error()));
  }
  return {std::string(product_name), std::move(*version), "velquor", "", ""};
}

}  // namespace

// Returns a copy, so changing the result leaves the configuration as it was. "updater" yields its
// object; a name absent from module_section yields null.
nlohmann::ordered_json Context::module_config(std::string_view name) const {
  auto it = config.modules.find(std::string(name));
  return it == config.modules.end() ? nlohmann::ordered_json(nullptr) : *it;
}

Context make_context() {
  Context context;
  context.config = app_config();
  // Context holds only a pointer to the table and does not own it.
  context.assets = &AssetTable::embedded();
  context.default_window_icon = load_default_window_icon();
  context.package = package_info();
  context.manifests = program_manifests();
  // The program's single grant is resolved against the manifests stored just above, so swapping
  // the two steps would resolve it against an empty map.
  auto access = resolve_access_table(context.manifests, {program_grant()});
  if (!access) throw std::runtime_error("invalid access table: " + access.error());
  context.access = std::move(*access);
  return context;
}

}  // namespace velquor::context
