#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>

#include "program_session.h"
#include "standin_log.h"

namespace velquor::windows_tests {
namespace {
namespace fs = std::filesystem;

// The program on the stand-in runtime, whose page closes the window once flag exists.
struct Session {
  fs::path output;
  fs::path flag;

  explicit Session(const std::string& name) {
    output = windows_path(VELQUOR_BINARY_DIR "/tests/windows/output/" + name);
    fs::remove_all(output);
    fs::create_directories(output);
    flag = output / "close";
    std::ofstream(output / "page.txt", std::ios::binary) << "await\t" << flag.string() << "\nclose\n";
  }

  std::unique_ptr<ProgramSession> start(const std::string& log_name, const fs::path& standin_log = {}) const {
    use_standin_runtime(standin_log, output / "page.txt");
    auto program = std::make_unique<ProgramSession>(windows_path(VELQUOR_PROGRAM), std::vector<std::wstring>{L"--lang=ar"},
                                                    output / log_name);
    SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
    SetEnvironmentVariableW(L"VELQUOR_STANDIN_SCRIPT", nullptr);
    return program;
  }
};

// The updater's trace of this user, where each update cycle leaves a line.
fs::path update_log() {
  wchar_t folder[MAX_PATH];
  DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
  return fs::path(std::wstring(folder, length)) / L"com.velquor.desktop" / L"updater.log";
}

std::size_t cycle_lines_after(std::uintmax_t start) {
  std::string text = read_file(update_log());
  if (text.size() < start) return 0;
  std::istringstream lines(text.substr(start));
  std::size_t count = 0;
  for (std::string line; std::getline(lines, line);) count += line.find(" update check") != std::string::npos ? 1 : 0;
  return count;
}

std::uintmax_t log_size() {
  std::error_code ignored;
  auto size = fs::file_size(update_log(), ignored);
  return ignored ? 0 : size;
}

TEST(SingleInstance, ASecondStartRaisesTheMinimisedWindowAndEndsWithStatusZero) {
  Session session("single-instance-second");
  auto first = session.start("first.stderr.txt");
  ASSERT_TRUE(first->started());
  HWND window = first->wait_for_window(main_window_title, 60000);
  ASSERT_NE(window, nullptr) << read_file(session.output / "first.stderr.txt");
  ShowWindow(window, SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window));

  auto second = session.start("second.stderr.txt");
  ASSERT_TRUE(second->started());
  auto status = second->wait_for_exit(60000);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0u) << read_file(session.output / "second.stderr.txt");
  EXPECT_EQ(read_file(session.output / "second.stderr.txt"), "");
  EXPECT_FALSE(IsIconic(window));
  EXPECT_TRUE(second->windows_titled(main_window_title).empty());
  EXPECT_FALSE(first->wait_for_exit(0).has_value());

  std::ofstream(session.flag) << "done";
  auto first_status = first->wait_for_exit(60000);
  ASSERT_TRUE(first_status.has_value());
  EXPECT_EQ(*first_status, 0u);
}

// A window that is being closed is not raised for a later start, which would then end with 0
// and leave the user without a program: the later start waits for the first to end and runs.
TEST(SingleInstance, AStartWhileTheWindowIsClosingRunsOnceTheFirstHasEnded) {
  Session session("single-instance-closing");
  SetEnvironmentVariableW(L"VELQUOR_STANDIN_CLOSE_MS", L"6000");
  auto first = session.start("first.stderr.txt", session.output / "first.standin-log.txt");
  SetEnvironmentVariableW(L"VELQUOR_STANDIN_CLOSE_MS", nullptr);
  ASSERT_TRUE(first->started());
  ASSERT_NE(first->wait_for_window(main_window_title, 60000), nullptr) << read_file(session.output / "first.stderr.txt");
  std::ofstream(session.flag) << "done";
  bool closing = false;
  for (int i = 0; i < 200 && !(closing = read_log(session.output / "first.standin-log.txt").count("controller.closing") > 0);
       ++i) {
    Sleep(50);
  }
  ASSERT_TRUE(closing);

  auto second = session.start("second.stderr.txt", session.output / "second.standin-log.txt");
  ASSERT_TRUE(second->started());
  auto first_status = first->wait_for_exit(60000);
  ASSERT_TRUE(first_status.has_value());
  EXPECT_EQ(*first_status, 0u);
  auto second_status = second->wait_for_exit(60000);
  ASSERT_TRUE(second_status.has_value());
  EXPECT_EQ(*second_status, 0u) << read_file(session.output / "second.stderr.txt");
  // It made a window and a web view of its own (its page, too, closes at once).
  EXPECT_EQ(only(read_log(session.output / "second.standin-log.txt"), "controller.closed"), "1")
      << read_file(session.output / "second.stderr.txt");
}

TEST(SingleInstance, TwoStartedAtOnceGiveOneWindowAndOneUpdateCycle) {
  Session session("single-instance-together");
  const std::uintmax_t start = log_size();
  auto one = session.start("one.stderr.txt");
  auto other = session.start("other.stderr.txt");
  ASSERT_TRUE(one->started() && other->started());

  // One of them ends with 0 once the other's window is up.
  std::optional<DWORD> ended;
  bool one_ended = false;
  for (int i = 0; i < 600 && !ended; ++i) {
    if ((ended = one->wait_for_exit(50))) {
      one_ended = true;
    } else {
      ended = other->wait_for_exit(50);
    }
  }
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(*ended, 0u);
  ProgramSession& running = one_ended ? *other : *one;
  ASSERT_NE(running.wait_for_window(main_window_title, 60000), nullptr);
  // The cycle's first check ends quickly here (nothing answers on the update endpoint's port).
  for (int i = 0; i < 100 && cycle_lines_after(start) == 0; ++i) Sleep(100);
  Sleep(3000);
  EXPECT_EQ(running.windows_titled(main_window_title).size(), 1u);
  EXPECT_EQ((one_ended ? *one : *other).windows_titled(main_window_title).size(), 0u);
  EXPECT_EQ(cycle_lines_after(start), 1u) << read_file(update_log());

  std::ofstream(session.flag) << "done";
  auto status = running.wait_for_exit(60000);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 0u);
}

}  // namespace
}  // namespace velquor::windows_tests
