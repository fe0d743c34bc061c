#include "bridge/webview_bridge.h"

#include "bridge/ipc_scheme.h"
#include "bridge/message_handler.h"
#include "bridge/scripts/init_script.h"

namespace velquor::bridge {
namespace {

ScriptProfile script_profile(const runtime::AppHandle& app, bool use_https_scheme) {
  const auto& profile = app.profile();
  if (profile.os_name == "windows") return ScriptProfile::windows_profile(use_https_scheme);
  return ScriptProfile::linux_profile();
}

}  // namespace

void attach_bridge(const runtime::AppHandle& app, platform::WebviewSpec& webview,
                   const std::string& window_label, bool use_https_scheme) {
  InitScriptSettings settings;
  settings.invoke_key = app.invoke_key();
  settings.profile = script_profile(app, use_https_scheme);
  settings.window_label = window_label;
  settings.webview_label = webview.label;
  settings.freeze_prototype = app.context().config.security.freeze_prototype;
  settings.module_scripts = app.modules().page_scripts();
  for (auto& script : init_scripts(settings)) webview.init_scripts.push_back(std::move(script));

  const runtime::WebviewRef ref{webview.label, window_label};
  webview.schemes.try_emplace("ipc", make_ipc_scheme_handler(app, ref));
  webview.on_message = make_message_handler(app, ref);
}

}  // namespace velquor::bridge
