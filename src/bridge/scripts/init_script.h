#pragma once
// The scripts every document of a web view runs before its own: the page bridge.
#include <string>
#include <string_view>
#include <vector>

namespace velquor::bridge {

// What the page scripts see of the platform: the part of platform::PlatformProfile a page reads,
// with the web view's https-scheme option applied (bridge::script_profile makes one from it). Kept
// apart so that the scripts build without the platform layer, as the Windows backend uses them.
struct ScriptProfile {
  std::string os_name;          // `osName` of the scripts: "windows", "linux"
  std::string protocol_scheme;  // "http", or "https" with the HTTPS-scheme option (Windows only)
  std::string path_separator;
  std::string path_delimiter;

  // WebView2: custom schemes under http(s)://<scheme>.localhost, paths "\" and ";".
  static ScriptProfile windows_profile(bool https_scheme = false);
  // WebKitGTK: custom schemes as <scheme>://localhost, paths "/" and ":".
  static ScriptProfile linux_profile();
};

// What the initialisation scripts of one web view depend on.
struct InitScriptSettings {
  std::string invoke_key;
  ScriptProfile profile;
  std::string window_label;
  std::string webview_label;
  bool freeze_prototype = false;
  // Scripts of the registered modules that supply one, in registration order, not yet wrapped.
  std::vector<std::string> module_scripts;
};

// Command the page uses to collect a queued channel message.
inline constexpr std::string_view fetch_channel_data_command = "plugin:__SHELL_CHANNEL__|fetch";

// The transport script with the run's invoke key; render once per run.
std::string transport_script(std::string_view invoke_key, const ScriptProfile& profile);

// The core bundle: prototype freeze (optional), pattern, pattern entry, core, event delivery.
std::string core_bundle_script(const ScriptProfile& profile, bool freeze_prototype);

// Wraps a module's script in an immediately invoked function so its names stay local.
std::string wrap_module_script(std::string_view script);

// The scripts in installation order: presence, transport, metadata, core bundle, then each
// module script wrapped by wrap_module_script.
std::vector<std::string> init_scripts(const InitScriptSettings& settings);

// Module scripts: the path module's `plugins.path`, the event module's listener removal and
// the window module's drag regions.
std::string path_module_script(const ScriptProfile& profile);
std::string event_module_script();
std::string drag_region_script(const ScriptProfile& profile);

}  // namespace velquor::bridge
