#include "bridge/webview_bridge.h"

#include "bridge/ipc_scheme.h"
#include "bridge/message_handler.h"
#include "bridge/scripts/init_script.h"
#include "context/caller_origin.h"

namespace velquor::bridge {

ScriptProfile script_profile(const platform::PlatformProfile& platform, bool use_https_scheme) {
  // Any OS name other than "windows" gets the Linux values, and the https option has no effect
  // there.
  if (platform.os_name == "windows") return ScriptProfile::windows_profile(use_https_scheme);
  return ScriptProfile::linux_profile();
}

void attach_bridge(const runtime::AppHandle& app, platform::WebviewSpec& webview, const std::string& window_label,
                   bool use_https_scheme, const std::string& invoke_key) {
  InitScriptSettings settings;
  settings.invoke_key = invoke_key;
  settings.profile = script_profile(app.profile(), use_https_scheme);
  settings.window_label = window_label;
  settings.webview_label = webview.label;
  settings.freeze_prototype = app.context().config.security.freeze_prototype;
  settings.module_scripts = app.modules().page_scripts();
  for (auto& script : init_scripts(settings)) webview.init_scripts.push_back(std::move(script));

  auto endpoint = std::make_shared<const Endpoint>(
      Endpoint{{webview.label, window_label}, context::asset_origin(app.profile().asset_base, use_https_scheme),
               invoke_key});
  webview.schemes.try_emplace("ipc", make_ipc_scheme_handler(app, endpoint));
  webview.on_message = make_message_handler(app, std::move(endpoint));
}

}  // namespace velquor::bridge
