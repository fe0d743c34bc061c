/*
 * Fills a web view's spec with what its page needs to talk to the shell. attach_bridge gathers
 * settings from the app, the spec and the window, then gives the scheme handler and the message
 * handler the same web view reference and shell origin.
 */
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

void attach_bridge(const runtime::AppHandle& app, platform::WebviewSpec& webview,
                   const std::string& window_label, bool use_https_scheme) {
  InitScriptSettings settings;
  settings.invoke_key = app.invoke_key();
  settings.profile = script_profile(app.profile(), use_https_scheme);
  settings.window_label = window_label;
  settings.webview_label = webview.label;
  settings.freeze_prototype = app.context().config.security.freeze_prototype;
  settings.module_scripts = app.modules().page_scripts();
  for (auto& script : init_scripts(settings)) webview.init_scripts.push_back(std::move(script));

  const runtime::WebviewRef ref{webview.label, window_label};
  const auto shell_origin = context::asset_origin(app.profile().asset_base, use_https_scheme);
  webview.schemes.try_emplace("ipc", make_ipc_scheme_handler(app, ref, shell_origin));
  // Assignment replaces a handler already in the spec, whereas try_emplace above keeps an existing
  // one.
  webview.on_message = make_message_handler(app, ref, shell_origin);
}

}  // namespace velquor::bridge
