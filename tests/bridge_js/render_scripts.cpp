// Renders the page bridge's scripts with fixed values into <folder>/windows.json and
// <folder>/linux.json, for the Node tests beside this file to run in a stand-in page.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/scripts/event_scripts.h"
#include "bridge/scripts/init_script.h"
#include "bridge/scripts/reply_script.h"
#include "bridge/scripts/script_template.h"
#include "embedded/bridge_scripts.h"
#include "platform/types.h"
#include "platform/win32/scripts/message_channel_script.h"

namespace {

using nlohmann::ordered_json;
using namespace velquor::bridge;

// Z85 characters only, like a real key.
constexpr const char* test_invoke_key = "k3Y.z85+Key=0123456!";

// A reply above the JSON.parse threshold whose text holds every character the literal escapes.
std::string large_reply_json() {
  // The ordered type keeps "text" ahead of "pad", so the output is the same on each run.
  ordered_json value;
  value["text"] = "it's a \"quote\", a \\ backslash and 'single' quotes";
  // The padding alone must exceed the threshold. If that limit is raised past this length,
  // lengthen the padding, or the sample no longer covers the JSON.parse branch.
  value["pad"] = std::string(12000, 'x');
  return value.dump();
}

std::vector<std::string> module_scripts(const ScriptProfile& profile) {
  return {path_module_script(profile), event_module_script(), drag_region_script(profile)};
}

// Builds single scripts for the Node tests to run one at a time. They do not depend on the
// profile, so both output files hold the same samples.
ordered_json samples() {
  ordered_json out;
  const std::string large = large_reply_json();
  // Kept beside the script made from it, so that a test can compare what the page received with
  // the source text.
  out["largeReplyJson"] = large;
  out["largeReply"] = reply_script(11, to_js_expression(large));
  out["smallReply"] = reply_script(12, to_js_expression(R"({"a":[1,2,"it's"]})"));
  out["stringReply"] = reply_script(13, to_js_expression(R"("plain \"text\"")"));
  out["listen"] = listener_registration_script("shell://resize", 5,
                                               R"({"kind":"Window","label":"main"})", 77);
  const std::array<std::uint32_t, 3> ids{5, 6, 9};
  out["deliver"] = event_delivery_script("shell://resize", R"({"width":800,"height":600})", ids);
  const std::array<std::uint8_t, 3> bytes{1, 2, 255};
  // The four channel samples share the number 33 and end in 0, 1, 2 and 3, so they form one
  // sequence across the inline, raw, fetched and closing forms.
  out["channelMessage"] = channel_message_script(33, R"({"a":1})", 0);
  out["channelRaw"] = channel_message_script(33, array_buffer_expression(bytes), 1);
  out["channelFetch"] = channel_fetch_script(33, 7, 2);
  out["channelEnd"] = channel_end_script(33, 3);
  out["callbackFetch"] = callback_fetch_script(34, 8);
  out["processIpcMessage"] = std::string(embedded_scripts::process_ipc_message_js);
  // The core script alone, to observe invoke before the pattern entry exists.
  out["coreOnly"] = render_template(embedded_scripts::core_js,
                                    {{"os_name", TemplateValue::json_string("windows")},
                                     {"protocol_scheme", TemplateValue::json_string("http")}});
  return out;
}

// Collects all that a test needs to set up a page for one platform.
ordered_json render_profile(const ScriptProfile& profile) {
  InitScriptSettings settings{test_invoke_key, profile, "main", "main", false, module_scripts(profile)};
  ordered_json out;
  out["invokeKey"] = test_invoke_key;
  out["osName"] = profile.os_name;
  out["init"] = init_scripts(settings);
  // Changed only after the first rendering, so "init" and "initFrozen" differ in this one setting.
  settings.freeze_prototype = true;
  out["initFrozen"] = init_scripts(settings);
  out["webviewIpc"] = velquor::platform::win32::message_channel_script(velquor::platform::max_page_message);
  // The same channel with a limit a test can reach.
  out["webviewIpcShort"] = velquor::platform::win32::message_channel_script(8);
  out["samples"] = samples();
  return out;
}

bool write(const std::string& path, const ordered_json& value) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << value.dump(2) << "\n";
  // Closing flushes the buffer, so the check below sees a full disk as well as a file that never
  // opened.
  file.close();
  if (!file) {
    std::cerr << "cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

// Exits with 0 on success, 1 if a file could not be written and 2 for wrong usage.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: velquor_bridge_js_render <output folder>\n";
    return 2;
  }
  const std::string folder = argv[1];
  std::error_code ec;
  // The error code is not examined here: a folder that could not be made shows up as a failed
  // write, which names the path.
  std::filesystem::create_directories(folder, ec);
  // If the first file fails, the second is neither rendered nor written.
  const bool ok = write(folder + "/windows.json", render_profile(ScriptProfile::windows_profile())) &&
                  write(folder + "/linux.json", render_profile(ScriptProfile::linux_profile()));
  return ok ? 0 : 1;
}
