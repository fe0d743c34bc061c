// The program's composition against the real WebView2 engine: a local page through the asset
// scheme on both transports, a page of another origin from a loopback server, key presses after
// activation, window.open and a 100 MiB request body. Only a machine with the WebView2 runtime can
// run it; elsewhere (Wine, whose only runtime is our stand-in) it says why in one line.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "context/asset_table.h"
#include "embedded/live_pages.h"
#include "live_shell.h"
#include "loopback_server.h"
#include "platform/win32/webview2_runtime.h"
#include "program_session.h"

namespace velquor::live_tests {
namespace {
namespace fs = std::filesystem;
using nlohmann::json;
using windows_tests::ProgramSession;
using windows_tests::read_file;

constexpr const wchar_t* main_title = L"\u0641\u0644\u0643\u0648\u0631 - \u0625\u062F\u0627\u0631\u0629 "
                                      L"\u0627\u0644\u0645\u0628\u064A\u0639\u0627\u062A \u0648\u0627\u0644\u0645\u062E\u0632\u0648\u0646";
constexpr auto report_wait = std::chrono::seconds(60);

// Why this machine cannot run the test, or nothing when a real runtime is installed.
std::optional<std::string> why_no_real_runtime() {
  auto runtime = platform::win32::find_runtime();
  if (!runtime) return "no WebView2 runtime is installed here (under Wine only the test stand-in exists)";
  if (runtime->loader_dll.empty()) {
    // The stand-in marks itself with an export of its own; the real engine has none such.
    HMODULE engine = LoadLibraryExW(runtime->engine_dll.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    const bool standin = engine != nullptr && GetProcAddress(engine, "velquor_standin") != nullptr;
    if (engine != nullptr) FreeLibrary(engine);
    if (standin) return "the only WebView2 runtime here is the test stand-in";
  }
  return std::nullopt;
}

std::string page_text(std::string_view name) {
  for (std::size_t i = 0; i < pages::file_count; ++i) {
    if (pages::files[i].name == name) {
      return context::AssetTable({{pages::files[i].name, pages::files[i].data}}).get(name).value_or("");
    }
  }
  return {};
}

// The remote page carries the same checks inline: it is served by the loopback server alone.
std::string remote_page() {
  std::string page = page_text("remote.html");
  page.replace(page.find("REMOTE_SCRIPT"), 13, page_text("live.js"));
  return page;
}

fs::path this_program() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return fs::path(path);
}

class LiveEngine : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.started());
    output = fs::temp_directory_path() / ("velquor-live-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(output);
  }

  // The shell opening url, once the page at path has run its checks (its standard error goes to
  // output/stderr.txt). The page's first report says whether the bridge was there before any of
  // its own scripts.
  std::unique_ptr<ProgramSession> open_until_ready(const std::string& url, const std::string& path) {
    auto shell = std::make_unique<ProgramSession>(
        this_program(), std::vector<std::wstring>{L"--shell", L"\"" + std::wstring(url.begin(), url.end()) + L"\""},
        output / "stderr.txt");
    EXPECT_TRUE(shell->started());
    EXPECT_TRUE(server.wait_for_report("\"page\":\"" + path + "\",\"step\":\"ready\"", report_wait))
        << read_file(output / "stderr.txt");
    auto bridge = reports(path, "bridge");
    EXPECT_EQ(bridge.size(), 1u);
    EXPECT_TRUE(!bridge.empty() && bridge[0].value("present", false)) << "the first document went without the bridge";
    return shell;
  }

  std::string local_page(const std::string& name) const {
    return "http://shell.localhost/" + name + "?report=" + server.origin() + "/report";
  }

  // The reports of step (in order) from the page at path.
  std::vector<json> reports(const std::string& path, const std::string& step) const {
    std::vector<json> found;
    for (const auto& text : server.reports()) {
      json report = json::parse(text, nullptr, false);
      if (report.is_object() && report.value("page", "") == path && report.value("step", "") == step) {
        found.push_back(report);
      }
    }
    return found;
  }

  LoopbackServer server{remote_page()};
  fs::path output;
};

TEST_F(LiveEngine, LocalPageIsAnsweredThroughTheCustomProtocol) {
  auto shell = open_until_ready(local_page("live_local.html"), "/live_local.html");
  auto version = reports("/live_local.html", "version");
  ASSERT_EQ(version.size(), 1u);
  EXPECT_TRUE(version[0].contains("value")) << version[0].dump();

  // window.open: refused, so the page gets no window and the engine opens none of its own.
  auto opened = reports("/live_local.html", "open");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_FALSE(opened[0].value("opened", true));
  EXPECT_NE(read_file(output / "stderr.txt").find("A page asked for a new window at https://example.invalid/; refused."),
            std::string::npos);

  // A body larger than the page-input limit is refused without being held.
  auto huge = reports("/live_local.html", "huge");
  ASSERT_EQ(huge.size(), 1u);
  EXPECT_EQ(huge[0].value("status", 0), 500) << huge[0].dump();
  EXPECT_EQ(huge[0].value("body", ""), "request body larger than 67108864 bytes");

  // Keys typed after the window is activated reach the page without a click into it.
  HWND window = shell->wait_for_window(main_title, 10000);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(shell->windows_titled(main_title).size(), 1u);
  ShowWindow(window, SW_MINIMIZE);
  ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
  Sleep(500);
  INPUT keys[2]{};
  keys[0].type = keys[1].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = keys[1].ki.wVk = 'Q';
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, keys, sizeof(INPUT));
  EXPECT_TRUE(server.wait_for_report("\"step\":\"key\",\"key\":\"q\"", std::chrono::seconds(10)));
}

TEST_F(LiveEngine, LocalPageIsAnsweredThroughTheMessageChannel) {
  auto shell = open_until_ready(local_page("live_message.html"), "/live_message.html");
  // The page's policy blocks http://ipc.localhost: the answer came by the message channel.
  auto version = reports("/live_message.html", "version");
  ASSERT_EQ(version.size(), 1u);
  EXPECT_TRUE(version[0].contains("value")) << version[0].dump();
}

TEST_F(LiveEngine, RemotePageIsRefusedEveryCommand) {
  auto shell = open_until_ready(server.origin() + "/remote.html", "/remote.html");
  auto answers = reports("/remote.html", "remote");
  EXPECT_EQ(answers.size(), 6u);
  for (const auto& answer : answers) {
    EXPECT_FALSE(answer.contains("value")) << answer.dump();
    EXPECT_NE(answer.value("error", "").find("not allowed"), std::string::npos) << answer.dump();
  }
}

}  // namespace
}  // namespace velquor::live_tests

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--shell") velquor::live_tests::run_live_shell(argc, argv, argv[2]);
  if (auto why = velquor::live_tests::why_no_real_runtime()) {
    std::printf("test_webview2_live: SKIPPED: %s\n", why->c_str());
    return 0;
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
