#include "shell/main_window.h"

#include <system_error>

#include <fmt/format.h>

#include "base/url.h"
#include "os/folders.h"
#include "shell/asset_scheme.h"
#include "shell/new_window.h"

namespace velquor::shell {
namespace fs = std::filesystem;
namespace {

// Edge's pop-up error pages, its PDF pop-ups and SmartScreen's network look-ups have no place in
// a single-site shell.
constexpr std::string_view default_browser_arguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
// The leading space separates this from the arguments it is appended to; the proxy argument starts
// with one for the same reason.
constexpr std::string_view autoplay_argument = " --autoplay-policy=no-user-gesture-required";
constexpr std::uint16_t socks_default_port = 1080;

std::optional<std::string> proxy_argument(const std::string& proxy_url) {
  auto url = base::parse_url(proxy_url);
  if (!url || !url->host || url->host->empty()) return std::nullopt;
  std::optional<std::uint16_t> port = url->port;
  if (url->scheme == "http") {
    if (!port) port = base::default_port("http");
  } else if (url->scheme == "socks5") {
    if (!port) port = socks_default_port;
  } else {
    return std::nullopt;
  }
  // Both accepted schemes fill in a missing port above, so the port is read only after a default
  // has been applied.
  return fmt::format(" --proxy-server={}://{}:{}", url->scheme, *url->host, *port);
}

}  // namespace

// Centring is dropped only when both coordinates are given; a record with x alone is still
// centred.
platform::WindowSpec window_spec(const context::WindowConfig& record,
                                 const std::optional<context::Icon>& icon) {
  platform::WindowSpec spec;
  spec.label = record.label;
  spec.title = record.title;
  spec.width = record.width;
  spec.height = record.height;
  spec.min_width = record.min_width;
  spec.min_height = record.min_height;
  spec.max_width = record.max_width;
  spec.max_height = record.max_height;
  spec.x = record.x;
  spec.y = record.y;
  // A position given in the record wins over centring.
  spec.center = record.center && !(record.x && record.y);
  spec.maximized = record.maximized;
  spec.visible = record.visible;
  spec.focus = record.focus;
  spec.fullscreen = record.fullscreen;
  spec.decorations = record.decorations;
  spec.resizable = record.resizable;
  spec.maximizable = record.maximizable;
  spec.minimizable = record.minimizable;
  spec.closable = record.closable;
  spec.always_on_top = record.always_on_top;
  spec.always_on_bottom = record.always_on_bottom;
  spec.skip_taskbar = record.skip_taskbar;
  spec.content_protected = record.content_protected;
  spec.transparent = record.transparent;
  spec.shadow = record.shadow;
  if (icon) spec.icon = std::make_pair(platform::PhysicalSize{icon->width, icon->height}, icon->rgba);
  return spec;
}

std::string browser_arguments(const context::WindowConfig& record) {
  // Arguments in the record replace the default ones entirely, so a record that wants those
  // features disabled has to repeat them. The autoplay argument is added in both cases.
  std::string args(record.additional_browser_args.value_or(std::string(default_browser_arguments)));
  args += autoplay_argument;
  if (record.proxy_url) {
    // A proxy address that proxy_argument does not accept adds nothing to the arguments.
    if (auto proxy = proxy_argument(*record.proxy_url)) args += *proxy;
  }
  return args;
}

std::string window_origin(std::string_view start_url) {
  auto url = base::parse_url(start_url);
  // "null" is how browsers write an opaque origin; here it stands for a start address that cannot
  // be parsed.
  if (!url) return "null";
  return url->origin();
}

Result<fs::path, std::string> prepare_data_folder(const fs::path& local_app_data,
                                                  std::string_view identifier) {
  auto named = os::program_folder_in(local_app_data, identifier);
  if (!named) return make_unexpected(named.error());
  const fs::path& folder = *named;
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return make_unexpected(error.message());
  // The dashboard's session cookies live here: the folder is the user's alone, also when an
  // earlier version left it readable by others.
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
  if (error) return make_unexpected(error.message());
  return folder;
}

Result<platform::WebviewSpec, std::string> webview_spec(const context::WindowConfig& record,
                                                        std::string_view identifier,
                                                        const context::AssetTable& assets) {
  auto local_app_data = os::local_app_data_dir();
  if (!local_app_data) return make_unexpected(local_app_data.error());
  auto data_folder = prepare_data_folder(*local_app_data, identifier);
  if (!data_folder) return make_unexpected(data_folder.error());

  platform::WebviewSpec spec;
  spec.label = record.label;
  spec.url = record.url;
  spec.user_agent = record.user_agent.value_or("");
  spec.data_folder = data_folder->string();
  spec.browser_args = browser_arguments(record);
  spec.autoplay_without_gesture = true;
  spec.devtools = record.devtools.value_or(false);
  spec.zoom_hotkeys = record.zoom_hotkeys_enabled;
  spec.drag_drop = record.drag_drop_enabled;
  spec.schemes.emplace("shell", make_asset_scheme_handler(assets, window_origin(record.url)));
  spec.on_new_window = [](const std::string& url, bool user_initiated) { return answer_new_window(url, user_initiated); };
  return spec;
}

}  // namespace velquor::shell
