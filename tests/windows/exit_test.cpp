// How the Windows program ends: with status 0 when it is told to quit while its web view is being
// made, and at once when its window closes while an update check waits on a server that never
// answers (the worker is then inside libcurl).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <thread>

#include "program_session.h"
#include "standin_log.h"
#include "support/silent_server.h"

namespace velquor::windows_tests {
namespace {
namespace fs = std::filesystem;


// The program with the stand-in runtime and no scripted page; output is its folder.
std::unique_ptr<ProgramSession> start_program(const fs::path& output) {
  fs::remove_all(output);
  fs::create_directories(output);
  use_standin_runtime(output / "standin-log.txt", {});
  auto program = std::make_unique<ProgramSession>(windows_path(VELQUOR_PROGRAM), std::vector<std::wstring>{L"--lang=ar"},
                                                  output / "stderr.txt");
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
  return program;
}

TEST(ProgramExit, QuitMessageWhileTheWebviewIsMadeEndsWithZero) {
  const fs::path output = windows_path(VELQUOR_BINARY_DIR "/tests/windows/output/quit-during-creation");
  SetEnvironmentVariableW(L"VELQUOR_STANDIN_QUIT_DURING_CREATION", L"1");
  auto program = start_program(output);
  SetEnvironmentVariableW(L"VELQUOR_STANDIN_QUIT_DURING_CREATION", nullptr);
  ASSERT_TRUE(program->started());
  auto status = program->wait_for_exit(60000);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0u) << read_file(output / "stderr.txt");
  EXPECT_EQ(read_file(output / "stderr.txt").find("Failed to setup app"), std::string::npos);
}

TEST(ProgramExit, ClosingTheWindowWhileAnUpdateCheckHangsEndsAtOnceWithZero) {
  // The program's proxy: the update check's first step, the tunnel to the built-in endpoint,
  // waits on it for ever.
  test_support::SilentServer server;
  const fs::path output = windows_path(VELQUOR_BINARY_DIR "/tests/windows/output/close-during-check");
  SetEnvironmentVariableW(L"https_proxy", (L"http://127.0.0.1:" + std::to_wstring(server.port())).c_str());
  SetEnvironmentVariableW(L"NO_PROXY", nullptr);
  auto program = start_program(output);
  SetEnvironmentVariableW(L"https_proxy", nullptr);
  ASSERT_TRUE(program->started());
  HWND window = program->wait_for_window(main_window_title, 60000);
  ASSERT_NE(window, nullptr) << read_file(output / "stderr.txt");
  ASSERT_TRUE(server.connected_within(std::chrono::seconds(30))) << "the program's update check never connected";
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the worker waits inside libcurl
  PostMessageW(window, WM_CLOSE, 0, 0);
  auto status = program->wait_for_exit(15000);
  ASSERT_TRUE(status.has_value()) << "the program did not end while its update check hung";
  EXPECT_EQ(*status, 0u) << read_file(output / "stderr.txt");
}

}  // namespace
}  // namespace velquor::windows_tests
