#include "bridge/scripts/init_script.h"

#include "bridge/scripts/script_template.h"
#include "embedded/bridge_scripts.h"

namespace velquor::bridge {

namespace js = embedded_scripts;

namespace {

// The only pattern the shell installs: messages pass to the transport unchanged.
constexpr std::string_view bridge_pattern = "brownfield";

std::string raw_text(std::string_view script) { return std::string(script); }

}  // namespace

ScriptProfile ScriptProfile::windows_profile(bool https_scheme) {
  // The separator is one backslash; json_string escapes it when path_module_script renders it, so
  // it must not be doubled in the profile.
  return {"windows", https_scheme ? "https" : "http", "\\", ";"};
}

ScriptProfile ScriptProfile::linux_profile() { return {"linux", "http", "/", ":"}; }

std::string transport_script(std::string_view invoke_key, const ScriptProfile& profile) {
  // The key, OS name and command become JSON strings that bring their own quotes, while the
  // message processor is code and goes in raw.
  return render_template(
      js::transport_js,
      {{"invoke_key", TemplateValue::json_string(std::string(invoke_key))},
       {"process_ipc_message_fn", TemplateValue::raw(raw_text(js::process_ipc_message_js))},
       {"os_name", TemplateValue::json_string(profile.os_name)},
       {"fetch_channel_data_command",
        TemplateValue::json_string(std::string(fetch_channel_data_command))}});
}

std::string core_bundle_script(const ScriptProfile& profile, bool freeze_prototype) {
  // Core and pattern are rendered before the bundle because render_template does not scan inserted
  // text again: a placeholder still open in them would stay unfilled.
  const std::string core = render_template(
      js::core_js, {{"os_name", TemplateValue::json_string(profile.os_name)},
                    {"protocol_scheme", TemplateValue::json_string(profile.protocol_scheme)}});
  const std::string pattern = render_template(
      js::pattern_js, {{"pattern", TemplateValue::json_string(std::string(bridge_pattern))}});
  // Without the freeze, the value is an empty raw text rather than a missing one, since a
  // placeholder without a value would stay in the script as an unknown identifier.
  return render_template(
      js::core_bundle_js,
      {{"freeze_prototype",
        TemplateValue::raw(freeze_prototype ? raw_text(js::freeze_prototype_js) : std::string())},
       {"pattern_script", TemplateValue::raw(pattern)},
       {"pattern_entry_script", TemplateValue::raw(raw_text(js::pattern_entry_js))},
       {"core_script", TemplateValue::raw(core)},
       {"event_delivery_script", TemplateValue::raw(raw_text(js::event_delivery_js))}});
}

std::string wrap_module_script(std::string_view script) {
  // Line breaks keep a trailing line comment of the module script from swallowing the call.
  std::string wrapped = "(function () {\n";
  wrapped += script;
  wrapped += "\n})();\n";
  return wrapped;
}

std::vector<std::string> init_scripts(const InitScriptSettings& settings) {
  std::vector<std::string> scripts;
  // Four fixed scripts plus one per module: two modules reserve room for six.
  scripts.reserve(4 + settings.module_scripts.size());
  scripts.emplace_back(js::presence_js);
  scripts.push_back(transport_script(settings.invoke_key, settings.profile));
  scripts.push_back(render_template(
      js::metadata_js, {{"window_label", TemplateValue::json_string(settings.window_label)},
                        {"webview_label", TemplateValue::json_string(settings.webview_label)}}));
  scripts.push_back(core_bundle_script(settings.profile, settings.freeze_prototype));
  for (const auto& module_script : settings.module_scripts) {
    scripts.push_back(wrap_module_script(module_script));
  }
  return scripts;
}

std::string path_module_script(const ScriptProfile& profile) {
  return render_template(js::path_module_js,
                         {{"sep", TemplateValue::json_string(profile.path_separator)},
                          {"delimiter", TemplateValue::json_string(profile.path_delimiter)}});
}

std::string event_module_script() { return std::string(js::event_module_js); }

std::string drag_region_script(const ScriptProfile& profile) {
  return render_template(js::drag_region_js,
                         {{"os_name", TemplateValue::json_string(profile.os_name)}});
}

}  // namespace velquor::bridge
