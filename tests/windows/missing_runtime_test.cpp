#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include "program_session.h"

namespace velquor::windows_tests {
namespace {
namespace fs = std::filesystem;

// Without a WebView2 runtime the program shows the task dialog once, and after OK ends with 101.
// The runtime folder variable names an empty folder, so this holds on a machine that has one.
TEST(MissingRuntime, DialogOnceThenStatus101) {
  const fs::path output = windows_path(VELQUOR_BINARY_DIR "/tests/windows/output");
  fs::create_directories(output / "no-runtime");
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", (output / "no-runtime").c_str());
  ProgramSession program(windows_path(VELQUOR_PROGRAM), {}, output / "missing-runtime.stderr.txt");
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
  ASSERT_TRUE(program.started());

  HWND dialog = program.wait_for_window(L"Error", 60000);
  ASSERT_NE(dialog, nullptr) << read_file(output / "missing-runtime.stderr.txt");
  EXPECT_EQ(program.windows_titled(L"Error").size(), 1u);
  Sleep(500);  // let the dialog paint before it is captured
  EXPECT_TRUE(save_window_picture(dialog, output / "missing-runtime-dialog.bmp"));
  SendMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0);

  auto status = program.wait_for_exit(60000);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, 101u);
  EXPECT_NE(read_file(output / "missing-runtime.stderr.txt")
                .find("Failed to setup app: Could not find the webview runtime, make sure it is installed"),
            std::string::npos);
}

}  // namespace
}  // namespace velquor::windows_tests
