// velquor.exe with the stand-in runtime, held to what the engine documents and the stand-in now
// plays: script registration that completes later, a page window that takes the keyboard focus
// only when moved there, window moves that the engine must be told of, and window.open.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <fstream>

#include "program_session.h"
#include "standin_log.h"

namespace velquor::windows_tests {
namespace {
namespace fs = std::filesystem;


class StandinContract : public testing::Test {
 protected:
  void SetUp() override {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    output = windows_path(VELQUOR_BINARY_DIR "/tests/windows/output/contract-" + std::string(test->name()));
    fs::remove_all(output);
    fs::create_directories(output);
    log_file = output / "standin-log.txt";
    looked = output / "window-checked";
  }

  // Starts velquor.exe (or program) on the stand-in, whose page plays steps, then "await" and
  // "close".
  std::unique_ptr<ProgramSession> start(const std::string& steps, const std::string& program = VELQUOR_PROGRAM) {
    std::ofstream(output / "page.txt", std::ios::binary) << steps << "await\t" << looked.string() << "\nclose\n";
    use_standin_runtime(log_file, output / "page.txt");
    auto session = std::make_unique<ProgramSession>(windows_path(program), std::vector<std::wstring>{},
                                                    output / "stderr.txt");
    SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
    return session;
  }

  // Starts the program as start() does and waits for its main window (nothing when none came).
  HWND open_window(const std::string& steps, const std::string& program_file = VELQUOR_PROGRAM) {
    program = start(steps, program_file);
    if (!program->started()) return nullptr;
    HWND window = program->wait_for_window(main_window_title, 60000);
    EXPECT_NE(window, nullptr) << read_file(output / "stderr.txt");
    return window;
  }

  // Lets the page close the window and waits for the program's end (status 0).
  void finish(ProgramSession& program) {
    std::ofstream(looked) << "done";
    auto status = program.wait_for_exit(60000);
    ASSERT_TRUE(status.has_value()) << read_file(log_file);
    EXPECT_EQ(*status, 0u) << read_file(output / "stderr.txt");
  }

  // Waits up to a few seconds until key has been logged more than count times.
  std::size_t wait_for_more(const std::string& key, std::size_t count) const {
    std::size_t now = 0;
    for (int i = 0; i < 100 && (now = all(read_log(log_file), key).size()) <= count; ++i) Sleep(50);
    return now;
  }

  fs::path output, log_file, looked;
  std::unique_ptr<ProgramSession> program;
};

// The engine registers document scripts asynchronously; navigating before every registration
// has completed would give the first document no bridge. The stand-in completes them several
// turns of the loop later, after a navigation asked for at once.
TEST_F(StandinContract, FirstDocumentHasEveryScript) {
  ASSERT_NE(open_window(""), nullptr);
  finish(*program);
  auto log = read_log(log_file);
  EXPECT_EQ(only(log, "navigate.scripts_pending"), "0");
  EXPECT_EQ(log.count("document_without_scripts"), 0u) << read_file(log_file);
  EXPECT_EQ(log.count("document_script_registered"), log.count("document_script"));
  EXPECT_GE(log.count("document_script"), 1u);
}

// The window whose keys the program's loop thread receives now (its keyboard focus).
HWND focused_window_of(HWND window) {
  GUITHREADINFO info{sizeof info};
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) return nullptr;
  return info.hwndFocus;
}

bool is_page_window(HWND window) {
  wchar_t name[64] = {};
  return window != nullptr && GetClassNameW(window, name, 64) && std::wstring(name) == L"VelquorStandinPage";
}

// The focus goes into the page once the web view exists and again after un-minimising, so that
// typing, Tab and accelerators reach the dashboard without a click into it.
TEST_F(StandinContract, PageHasTheKeyboardFocusAfterActivation) {
  HWND window = open_window("");
  ASSERT_NE(window, nullptr);
  ASSERT_GE(wait_for_more("focus.moved", 0), 1u) << read_file(log_file);
  EXPECT_TRUE(is_page_window(focused_window_of(window)));

  ShowWindow(window, SW_MINIMIZE);
  Sleep(300);
  const std::size_t minimized = all(read_log(log_file), "focus.moved").size();
  ShowWindow(window, SW_RESTORE);
  EXPECT_GT(wait_for_more("focus.moved", minimized), minimized) << read_file(log_file);
  EXPECT_TRUE(is_page_window(focused_window_of(window)));
  finish(*program);
  auto log = read_log(log_file);
  for (const auto& reason : all(log, "focus.moved")) EXPECT_EQ(reason, "0");  // COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC
  const auto focus = all(log, "focus.page");
  ASSERT_FALSE(focus.empty());
  EXPECT_EQ(focus.front(), "1");
}

// A moved window tells the engine, which places its drop-down lists and dialogs by it.
TEST_F(StandinContract, WindowMovesAreReportedToTheEngine) {
  HWND window = open_window("");
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_RESTORE);
  const std::size_t before = all(read_log(log_file), "controller.position_changed").size();
  SetWindowPos(window, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_GT(wait_for_more("controller.position_changed", before), before);
  finish(*program);
  auto moves = all(read_log(log_file), "controller.position_changed");
  EXPECT_NE(std::find(moves.begin(), moves.end(), "40,30"), moves.end()) << read_file(log_file);
}

// Wine hands an address that a program opens to the browsers named in its registry; for the
// time of a test there is none, so nothing outside the test starts.
class NoBrowser {
 public:
  NoBrowser() {
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\WineBrowser", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                    nullptr);
    const wchar_t none[] = L"velquor-test-no-browser";
    RegSetValueExW(key_, L"Browsers", 0, REG_SZ, reinterpret_cast<const BYTE*>(none), sizeof none);
  }
  ~NoBrowser() {
    RegDeleteValueW(key_, L"Browsers");
    RegCloseKey(key_);
  }

 private:
  HKEY key_ = nullptr;
};

// window.open never opens a window of the engine's: a web address the user clicked goes to the
// system's browser; one the page opened by itself, or the shell's own origin, is refused, which
// standard error says.
TEST_F(StandinContract, NewWindowsGoToTheSystemBrowserOnlyOnAClick) {
  NoBrowser no_browser;
  ASSERT_NE(open_window("open\thttps://help.example.com/guide\tuser\nopen\thttps://login.evil.example/\tscript\n"
                        "open\thttp://shell.localhost/\tuser\n"),
            nullptr);
  finish(*program);
  auto log = read_log(log_file);
  EXPECT_EQ(only(log, "new_window.1"), "refused");  // handled without a window: the engine opens none
  EXPECT_EQ(only(log, "new_window.2"), "refused");
  EXPECT_EQ(only(log, "new_window.3"), "refused");
  const std::string errors = read_file(output / "stderr.txt");
  EXPECT_EQ(errors.find("A page asked for a new window at https://help.example.com/guide; refused."), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("A page asked for a new window at https://login.evil.example/; refused."), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("A page asked for a new window at http://shell.localhost/; refused."), std::string::npos);
}

// The executable declares per-monitor DPI awareness (v2) in its manifest, so its windows have it
// from the start. Wine makes every program per-monitor aware, so only Windows tells a missing
// declaration here; windows.executable_form reads the manifest itself.
TEST_F(StandinContract, WindowIsPerMonitorDpiAware) {
  HWND window = open_window("");
  ASSERT_NE(window, nullptr);
  DPI_AWARENESS_CONTEXT context = GetWindowDpiAwarenessContext(window);
  EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(context), DPI_AWARENESS_PER_MONITOR_AWARE);
  finish(*program);
}

// With Microsoft's loader beside it, the program finds and creates the runtime through the
// loader's documented exports (here the stand-in's loader, over the stand-in engine).
TEST_F(StandinContract, LoaderBesideTheProgramFindsAndCreatesTheRuntime) {
  ASSERT_NE(open_window("", VELQUOR_LOADER_PROGRAM), nullptr);
  finish(*program);
  auto log = read_log(log_file);
  EXPECT_EQ(log.count("loader.version_asked"), 1u);  // looked for once, at start-up
  EXPECT_EQ(only(log, "loader.browser_folder"), "(none)");  // the loader's own discovery
  EXPECT_NE(only(log, "environment.user_data_folder").find("com.velquor.desktop"), std::string::npos);
  EXPECT_EQ(only(log, "environment.browser_arguments"),
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required");
}

// A runtime that fails its first creations (being updated, still starting) is tried again.
TEST_F(StandinContract, TransientCreationFailuresAreRetried) {
  SetEnvironmentVariableW(L"VELQUOR_STANDIN_ENVIRONMENT_FAILURES", L"2 0x80004005");
  program = start("");
  SetEnvironmentVariableW(L"VELQUOR_STANDIN_ENVIRONMENT_FAILURES", nullptr);
  ASSERT_TRUE(program->started());
  ASSERT_NE(program->wait_for_window(main_window_title, 60000), nullptr) << read_file(output / "stderr.txt");
  finish(*program);
  EXPECT_EQ(all(read_log(log_file), "environment.attempt"), (std::vector<std::string>{"1", "2", "3"}));
}

// A runtime that is there but keeps failing is not reported as missing: no dialog, one line with
// the HRESULT on standard error, status 101 after a few seconds of retries.
TEST_F(StandinContract, RuntimeThatKeepsFailingEndsWithItsHresult) {
  SetEnvironmentVariableW(L"VELQUOR_STANDIN_ENVIRONMENT_FAILURES", L"1000 0x8007000E");
  program = start("");
  SetEnvironmentVariableW(L"VELQUOR_STANDIN_ENVIRONMENT_FAILURES", nullptr);
  ASSERT_TRUE(program->started());
  auto status = program->wait_for_exit(60000);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 101u);
  EXPECT_TRUE(program->windows_titled(L"Error").empty());
  EXPECT_EQ(read_file(output / "stderr.txt"),
            "Failed to setup app: creating the WebView2 environment failed (0x8007000E)\r\n");  // text mode
  EXPECT_GE(all(read_log(log_file), "environment.attempt").size(), 3u);
}

// A creation that answers "not found" is a missing runtime after all: the dialog, then 101.
TEST_F(StandinContract, RuntimeFoundMissingAtCreationShowsTheDialog) {
  SetEnvironmentVariableW(L"VELQUOR_STANDIN_ENVIRONMENT_FAILURES", L"1000 0x80070002");
  program = start("");
  SetEnvironmentVariableW(L"VELQUOR_STANDIN_ENVIRONMENT_FAILURES", nullptr);
  ASSERT_TRUE(program->started());
  HWND dialog = program->wait_for_window(L"Error", 60000);
  ASSERT_NE(dialog, nullptr) << read_file(output / "stderr.txt");
  PostMessageW(dialog, WM_CLOSE, 0, 0);
  auto status = program->wait_for_exit(60000);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 101u);
  EXPECT_NE(read_file(output / "stderr.txt").find("Could not find the webview runtime, make sure it is installed"),
            std::string::npos);
  EXPECT_EQ(all(read_log(log_file), "environment.attempt").size(), 1u);
}

}  // namespace
}  // namespace velquor::windows_tests
