/*
 * Checks the list of scripts that init_scripts builds from one settings value: their order, the
 * values filled into them, and the parts inside the fourth, the core bundle. A helper supplies
 * fixed settings for the Windows profile, and the tests change the freeze flag, the profile or the
 * module scripts from there. Generated text is mostly searched for fragments, so wording around
 * them may change freely, but a fragment's own spacing and quotes must stay as written here.
 */
#include "bridge/scripts/init_script.h"

#include <gtest/gtest.h>

namespace velquor::bridge {
namespace {

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

InitScriptSettings settings(bool freeze) {
  const ScriptProfile profile = ScriptProfile::windows_profile();
  return {"k3Y.z85+Key=0123456!", profile, "main", "webview-1", freeze,
          {path_module_script(profile), "// event module\n", drag_region_script(profile)}};
}

TEST(InitScripts, ComeInInstallationOrder) {
  const auto scripts = init_scripts(settings(false));
  // Four fixed scripts come first, then one for each entry of module_scripts: 4 + 3 = 7.
  ASSERT_EQ(scripts.size(), 7u);
  EXPECT_TRUE(contains(scripts[0], "'isShell'"));
  EXPECT_TRUE(contains(scripts[1], R"(const __SHELL_INVOKE_KEY__ = "k3Y.z85+Key=0123456!")"));
  EXPECT_TRUE(contains(scripts[1], R"(const osName = "windows")"));
  EXPECT_TRUE(contains(scripts[1], R"("plugin:__SHELL_CHANNEL__|fetch")"));
  EXPECT_TRUE(contains(scripts[1], "function processIpcMessage(message)"));
  EXPECT_TRUE(contains(scripts[2], R"(currentWindow: { label: "main" })"));
  EXPECT_TRUE(contains(scripts[2], R"(currentWebview: { label: "webview-1" })"));
  EXPECT_TRUE(contains(scripts[3], R"(pattern: "brownfield")"));
  EXPECT_FALSE(contains(scripts[3], "Object.freeze(Object.prototype)"));
  EXPECT_TRUE(contains(scripts[3], R"(const protocolScheme = "http")"));
  EXPECT_EQ(scripts[4], wrap_module_script(path_module_script(ScriptProfile::windows_profile())));
  // The raw string holds two backslashes, which is how a script literal spells the single Windows
  // separator.
  EXPECT_TRUE(contains(scripts[4], R"(sep: "\\", delimiter: ";")"));
  // Shows the whole wrapper. It adds its own line break before the closing brace, so a module
  // ending in a line comment cannot swallow the close.
  EXPECT_EQ(scripts[5], "(function () {\n// event module\n\n})();\n");
  EXPECT_TRUE(contains(scripts[6], "data-shell-drag-region"));
}

TEST(InitScripts, CoreBundleHoldsItsPartsInOrder) {
  const std::string bundle = init_scripts(settings(true))[3];
  const std::vector<std::string_view> parts = {
      "Object.freeze(Object.prototype)", "'__SHELL_PATTERN__'", "'ipc'", "function convertFileSrc",
      "'__internal_unstable_listeners_function_id__'"};
  size_t at = 0;
  for (const auto part : parts) {
    const size_t found = bundle.find(part, at);
    ASSERT_NE(found, std::string::npos) << part;
    // Each search starts where the last part was found, so a part that moved ahead of its
    // predecessor is reported as missing.
    at = found;
  }
}

TEST(InitScripts, LeaveNoPlaceholder) {
  for (const auto& profile : {ScriptProfile::windows_profile(true), ScriptProfile::linux_profile()}) {
    InitScriptSettings s = settings(true);
    s.profile = profile;
    // The real event module replaces the stub from settings(), so its placeholders are checked
    // too.
    s.module_scripts = {path_module_script(profile), event_module_script(), drag_region_script(profile)};
    for (const auto& script : init_scripts(s)) {
      EXPECT_FALSE(contains(script, "__TEMPLATE_")) << script;
      EXPECT_FALSE(contains(script, "__RAW_")) << script;
    }
  }
}

TEST(ScriptProfile, HoldsThePlatformValues) {
  const auto https = ScriptProfile::windows_profile(true);
  EXPECT_EQ(https.os_name, "windows");
  EXPECT_EQ(https.protocol_scheme, "https");
  const auto linux_values = ScriptProfile::linux_profile();
  EXPECT_EQ(linux_values.os_name, "linux");
  EXPECT_EQ(linux_values.path_separator, "/");
  EXPECT_EQ(linux_values.path_delimiter, ":");
  EXPECT_TRUE(contains(path_module_script(linux_values), R"(sep: "/", delimiter: ":")"));
}

}  // namespace
}  // namespace velquor::bridge
