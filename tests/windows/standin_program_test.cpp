#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "program_session.h"
#include "standin_log.h"

namespace velquor::windows_tests {
namespace {
namespace fs = std::filesystem;

// Builds one tab-separated script line: id, method, address, headers joined by '|', body. The
// callback digit gets a suffix, so "1" yields callback id 11 and error id 12. The escapes %3A and
// %7C stand for ':' and '|', which makes the command plugin:app|version.
std::string request_line(const std::string& id, const std::string& origin, const std::string& callback) {
  return "request\t" + id + "\tPOST\thttp://ipc.localhost/plugin%3Aapp%7Cversion\tContent-Type: application/json|Origin: " +
         origin + "|Shell-Invoke-Key: {key}|Shell-Callback: " + callback + "1|Shell-Error: " + callback + "2\t{}\n";
}

// Carries the same command as request_line, but as JSON with the two ids as bare numbers: "3"
// yields 31 and 32. The source stands in its own field, outside the JSON.
std::string message_line(const std::string& source, const std::string& callback) {
  return "message\t" + source + "\t{\"cmd\":\"plugin:app|version\",\"callback\":" + callback +
         "1,\"error\":" + callback + "2,\"payload\":{},\"options\":null,\"__SHELL_INVOKE_KEY__\":\"{key}\"}\n";
}

// velquor.exe on the Win32 backend with the stand-in runtime: the window from the record, the web
// view with the shell's settings, the bridge over both transports (local page answered, the
// dashboard refused), the local asset scheme, and status 0 once the window is closed.
TEST(StandinRuntime, ProgramRunsThroughTheWin32Backend) {
  const fs::path output = windows_path(VELQUOR_BINARY_DIR "/tests/windows/output/standin");
  fs::remove_all(output);
  fs::create_directories(output);
  const fs::path log_file = output / "standin-log.txt", looked = output / "window-checked";
  const std::string dashboard = "https://127.0.0.1:47321";
  std::ofstream(output / "page.txt", std::ios::binary)
      << request_line("local", "http://shell.localhost", "1") << request_line("remote", dashboard, "2")
      << "request\tasset\tGET\thttp://shell.localhost/reports/2024\t\t\n"
      << message_line("http://shell.localhost/", "3") << message_line(dashboard + "/dashboard", "4")
      << "await\t" << looked.string() << "\nclose\n";

  use_standin_runtime(log_file, output / "page.txt");
  ProgramSession program(windows_path(VELQUOR_PROGRAM), {L"--lang=ar"}, output / "stderr.txt");
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
  ASSERT_TRUE(program.started());

  HWND window = program.wait_for_window(main_window_title, 60000);
  ASSERT_NE(window, nullptr) << read_file(output / "stderr.txt");
  EXPECT_TRUE(IsZoomed(window));
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
  EXPECT_TRUE((style & WS_THICKFRAME) && (style & WS_MAXIMIZEBOX) && (style & WS_MINIMIZEBOX) && (style & WS_SYSMENU));
  // The window's icon (icon group 32512, whose images are PNG) is not checked here: Wine 8 loads
  // no icon from it, while check_executable.sh shows the group is in the executable.
  WINDOWPLACEMENT placement{sizeof placement};
  ASSERT_TRUE(GetWindowPlacement(window, &placement));
  const RECT& normal = placement.rcNormalPosition;
  EXPECT_GE(normal.right - normal.left, 1366);  // the client area's width plus the frame
  EXPECT_GE(normal.bottom - normal.top, 768);
  std::ofstream(looked) << "done";

  auto status = program.wait_for_exit(60000);
  ASSERT_TRUE(status.has_value()) << read_file(log_file);
  EXPECT_EQ(*status, 0u) << read_file(output / "stderr.txt");

  auto log = read_log(log_file);
  EXPECT_EQ(only(log, "environment.runtime_kind"), "1");
  EXPECT_EQ(only(log, "environment.browser_arguments"),
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required");
  EXPECT_NE(only(log, "environment.user_data_folder").find("com.velquor.desktop"), std::string::npos);
  EXPECT_EQ(only(log, "window.title"), "\u0641\u0644\u0643\u0648\u0631 - \u0625\u062F\u0627\u0631\u0629 "
                                       "\u0627\u0644\u0645\u0628\u064A\u0639\u0627\u062A \u0648\u0627\u0644\u0645\u062E\u0632\u0648\u0646");
  const std::pair<const char*, const char*> settings[] = {
      {"settings.AreDevToolsEnabled", "0"},     {"settings.IsZoomControlEnabled", "0"},
      {"settings.IsPinchZoomEnabled", "0"},     {"settings.IsStatusBarEnabled", "0"},
      {"settings.AreDefaultContextMenusEnabled", "1"}, {"settings.IsSwipeNavigationEnabled", "0"},
      {"settings.IsGeneralAutofillEnabled", "1"}, {"settings.IsNonClientRegionSupportEnabled", "1"},
      {"settings.IsScriptEnabled", "1"},        {"settings.IsWebMessageEnabled", "1"},
      {"settings.UserAgent",
       "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 "
       "Safari/537.36 Edg/130.0 VelquorDesktop/1.1.2"},
  };
  for (const auto& [key, value] : settings) EXPECT_EQ(only(log, key), value) << key;
  auto [filters_begin, filters_end] = log.equal_range("resource_filter");
  std::vector<std::string> filters;
  for (auto it = filters_begin; it != filters_end; ++it) filters.push_back(it->second);
  EXPECT_EQ(filters, (std::vector<std::string>{"http://ipc.localhost/*", "http://shell.localhost/*"}));
  EXPECT_EQ(only(log, "navigate"), dashboard + "/dashboard");
  auto [scripts_begin, scripts_end] = log.equal_range("document_script");
  ASSERT_NE(scripts_begin, scripts_end);
  EXPECT_NE(scripts_begin->second.find("window.chrome.webview"), std::string::npos);
  for (auto it = scripts_begin; it != scripts_end; ++it) EXPECT_EQ(it->second.rfind("if (window === window.top) {", 0), 0u);

  // The custom-protocol transport: the local page is answered, the dashboard refused.
  EXPECT_EQ(only(log, "response.local"), "200");
  EXPECT_NE(only(log, "response_headers.local").find("Shell-Response: ok"), std::string::npos);
  EXPECT_EQ(only(log, "response_body.local"), "\"1.1.2\"");
  EXPECT_EQ(only(log, "response.remote"), "200");
  EXPECT_NE(only(log, "response_headers.remote").find("Shell-Response: error"), std::string::npos);
  EXPECT_EQ(only(log, "response_body.remote"), "\"Command plugin:app|version not allowed by ACL\"");
  EXPECT_EQ(only(log, "response.asset"), "200");
  EXPECT_NE(only(log, "response_headers.asset").find("Content-Type: text/html"), std::string::npos);
  EXPECT_EQ(only(log, "response_body.asset").rfind("<!doctype html>", 0), 0u);

  // The message transport answers by reply scripts, the sender taken from the message's source.
  bool local_answered = false, remote_refused = false;
  auto [evaluated_begin, evaluated_end] = log.equal_range("evaluate");
  for (auto it = evaluated_begin; it != evaluated_end; ++it) {
    local_answered |= it->second.find("([31, \"1.1.2\"])") != std::string::npos;
    remote_refused |= it->second.find("([42, \"Command plugin:app|version not allowed by ACL\"])") != std::string::npos;
  }
  EXPECT_TRUE(local_answered) << read_file(log_file);
  EXPECT_TRUE(remote_refused) << read_file(log_file);
  EXPECT_EQ(only(log, "controller.closed"), "1");
}

// Standard error and the stand-in's log of velquor.exe playing page.txt with the stand-in runtime,
// once the program has ended by itself (its page closes the window at the end).
struct StandinRun {
  std::string stderr_text;
  std::multimap<std::string, std::string> log;
  std::optional<DWORD> status;
};

// velquor.exe started on the stand-in playing page, its files in a fresh folder of name (with a
// folder "chosen" for the Save dialog's answers).
struct StandinStart {
  fs::path output;
  std::unique_ptr<ProgramSession> program;
};

StandinStart start_standin_page(const std::string& name, const std::string& page) {
  StandinStart start{windows_path(VELQUOR_BINARY_DIR "/tests/windows/output/" + name), nullptr};
  fs::remove_all(start.output);
  fs::create_directories(start.output / "chosen");
  std::ofstream(start.output / "page.txt", std::ios::binary) << page;
  use_standin_runtime(start.output / "standin-log.txt", start.output / "page.txt");
  start.program = std::make_unique<ProgramSession>(windows_path(VELQUOR_PROGRAM), std::vector<std::wstring>{},
                                                   start.output / "stderr.txt");
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
  return start;
}

StandinRun run_standin_page(const std::string& name, const std::string& page) {
  StandinStart start = start_standin_page(name, page);
  StandinRun run;
  if (start.program->started()) run.status = start.program->wait_for_exit(60000);
  start.program.reset();
  run.stderr_text = read_file(start.output / "stderr.txt");
  run.log = read_log(start.output / "standin-log.txt");
  return run;
}

// While the service cannot be reached the shell's own page replaces the engine's error, a string
// document without an origin; a certificate the system does not trust is said to be one and not
// retried by itself; a cancelled navigation, one the page stopped and one that became a download
// (the engine says "connection aborted" for both) are no failures.
TEST(StandinRuntime, AnUnreachableServiceShowsTheShellsPageInPlaceOfTheError) {
  const std::string dashboard = "https://127.0.0.1:47321/dashboard";
  auto run = run_standin_page("offline", "fail\t" + dashboard + "\t12\n" +        // cannot connect
                                             "fail\t" + dashboard + "\t14\n" +    // cancelled
                                             "fail\t" + dashboard + "\t9\n" +     // stopped, or become a download
                                             "fail\t" + dashboard + "\t5\n" +     // certificate is invalid
                                             "fail\thttps://other.example/\t13\n" + "close\n");
  ASSERT_EQ(run.status, std::optional<DWORD>(0)) << run.stderr_text;
  auto [pages_begin, pages_end] = run.log.equal_range("navigate_to_string");
  std::vector<std::string> pages;
  for (auto it = pages_begin; it != pages_end; ++it) pages.push_back(it->second);
  ASSERT_EQ(pages.size(), 2u) << run.stderr_text;
  EXPECT_NE(pages[0].find("data-cause=\"network\""), std::string::npos);
  EXPECT_NE(pages[0].find("let seconds = 2"), std::string::npos);
  EXPECT_NE(pages[0].find("const address = \"" + dashboard + "\""), std::string::npos);
  EXPECT_NE(pages[0].find("<title>\u0641\u0644\u0643\u0648\u0631 - "), std::string::npos);
  EXPECT_NE(pages[1].find("data-cause=\"certificate\""), std::string::npos);
  EXPECT_NE(pages[1].find("let seconds = 0"), std::string::npos);
  EXPECT_NE(run.stderr_text.find("service unreachable (web error status 12): " + dashboard + "; trying again in 2 s"),
            std::string::npos)
      << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("its certificate is not trusted"), std::string::npos) << run.stderr_text;
}

// A load that fails once its document had begun to show keeps what showed, as on Linux: only a
// navigation whose own document never showed (the engine's error page in its place) gets the
// shell's page, and the other is no failure in the count of failures in a row.
TEST(StandinRuntime, AFailureAfterTheDocumentBeganToShowKeepsIt) {
  const std::string dashboard = "https://127.0.0.1:47321/dashboard";
  auto run = run_standin_page("offline-shown", "fail_shown\t" + dashboard + "\t12\n" +  // reset part-way
                                                   "fail_shown\t" + dashboard + "\t5\n" +
                                                   "fail\t" + dashboard + "\t12\n" + "close\n");
  ASSERT_EQ(run.status, std::optional<DWORD>(0)) << run.stderr_text;
  auto pages = all(run.log, "navigate_to_string");
  ASSERT_EQ(pages.size(), 1u) << run.stderr_text;
  EXPECT_NE(pages[0].find("data-cause=\"network\""), std::string::npos);
  EXPECT_NE(pages[0].find("let seconds = 2"), std::string::npos);  // the first failure in a row
  EXPECT_EQ(run.stderr_text.find("its certificate is not trusted"), std::string::npos) << run.stderr_text;
}

// The Edit control of window whose text is text, or none.
HWND edit_showing(HWND window, const std::wstring& text) {
  struct Search {
    const std::wstring* text;
    HWND found = nullptr;
  } search{&text};
  EnumChildWindows(
      window,
      [](HWND child, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        wchar_t kind[16] = {}, shown[256] = {};
        GetClassNameW(child, kind, 16);
        // Another process's control: its text comes by message, not from GetWindowText.
        SendMessageW(child, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(shown));
        if (_wcsicmp(kind, L"Edit") == 0 && *search->text == shown) search->found = child;
        return search->found == nullptr;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

const std::wstring save_dialog_title = L"\u062D\u0641\u0638 \u0627\u0644\u0645\u0644\u0641 \u00B7 Save file";

// Types chosen into the Save dialog that proposes proposed, and saves; false when the dialog
// proposed no such name.
bool save_as(HWND dialog, const std::wstring& proposed, const fs::path& chosen) {
  HWND name = nullptr;
  for (int i = 0; i < 100 && name == nullptr; ++i, Sleep(50)) name = edit_showing(dialog, proposed);
  if (name == nullptr) return false;
  SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(chosen.c_str()));
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  return true;
}

// A download waits for the user's choice in the system's Save dialog, which proposes the safe
// name; it is written beside the chosen place and moved there once complete. While the dialog is
// open other downloads are refused; Cancel writes nothing; a program is refused outright; the
// engine's own download flyout never shows.
TEST(StandinRuntime, ADownloadIsWrittenOnlyWhereTheUserChoseInTheSaveDialog) {
  const fs::path output = windows_path(VELQUOR_BINARY_DIR "/tests/windows/output/downloads");
  fs::remove_all(output);
  fs::create_directories(output / "chosen");
  const fs::path first_answered = output / "first-answered", second_answered = output / "second-answered";
  const std::string proposed = "C:\\users\\Public\\Downloads\\";
  const std::string report = "id;product;quantity|1;\u0645\u0646\u062A\u062C;7|2;x;9";
  std::ofstream(output / "page.txt", std::ios::binary)
      << "download\t" << proposed << "sales:report?.csv\t" << report << "\n"
      << "download\t" << proposed << "second.csv\tsecond\n"
      << "await\t" << first_answered.string() << "\n"
      << "download\t" << proposed << "escape.csv\tescape\n"
      << "await\t" << second_answered.string() << "\n"
      << "download\t" << proposed << "setup.exe\tMZ\n"
      << "close\n";
  use_standin_runtime(output / "standin-log.txt", output / "page.txt");
  ProgramSession program(windows_path(VELQUOR_PROGRAM), {}, output / "stderr.txt");
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
  ASSERT_TRUE(program.started());
  const std::wstring& dialog_title = save_dialog_title;

  // The first: the dialog proposes the safe name; the user types a place of the test's own.
  HWND dialog = program.wait_for_window(dialog_title, 60000);
  ASSERT_NE(dialog, nullptr) << read_file(output / "stderr.txt");
  const fs::path chosen = output / "chosen" / "sales-report.csv";
  ASSERT_TRUE(save_as(dialog, L"sales_report_.csv", chosen)) << "no file name box showing the proposed name";
  for (int i = 0; i < 200 && !fs::exists(chosen); ++i) Sleep(50);
  ASSERT_TRUE(fs::exists(chosen)) << read_file(output / "stderr.txt") << read_file(output / "standin-log.txt");
  EXPECT_EQ(read_file(chosen), report);
  EXPECT_FALSE(fs::exists(output / "chosen" / ".sales-report.csv.velquor-part"));
  std::ofstream(first_answered) << "done";

  // The next: cancelled in the dialog.
  for (int i = 0; i < 200 && program.windows_titled(dialog_title).empty(); ++i) Sleep(50);
  auto dialogs = program.windows_titled(dialog_title);
  ASSERT_EQ(dialogs.size(), 1u);
  PostMessageW(dialogs.front(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  for (int i = 0; i < 200 && !program.windows_titled(dialog_title).empty(); ++i) Sleep(50);
  std::ofstream(second_answered) << "done";

  auto status = program.wait_for_exit(60000);
  ASSERT_EQ(status, std::optional<DWORD>(0)) << read_file(output / "stderr.txt");
  const std::string errors = read_file(output / "stderr.txt");
  EXPECT_NE(errors.find("download refused: a save dialog is already open"), std::string::npos) << errors;
  EXPECT_NE(errors.find("download cancelled in the save dialog"), std::string::npos) << errors;
  EXPECT_NE(errors.find("download refused: a .exe file runs when it is opened"), std::string::npos) << errors;
  auto log = read_log(output / "standin-log.txt");
  auto [handled_begin, handled_end] = log.equal_range("download.handled");
  ASSERT_EQ(std::distance(handled_begin, handled_end), 4);
  for (auto it = handled_begin; it != handled_end; ++it) EXPECT_EQ(it->second, "1") << "the engine's flyout would show";
  auto [written_begin, written_end] = log.equal_range("download.written");
  ASSERT_EQ(std::distance(written_begin, written_end), 1);
  EXPECT_NE(written_begin->second.find(".sales-report.csv.velquor-part"), std::string::npos) << written_begin->second;
  EXPECT_EQ(log.count("download.cancelled"), 3u);
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(output / "chosen"), {}), std::vector<fs::path>{chosen});
}

// A download still under way when its window closes is cancelled, and what it wrote so far is
// removed: neither the chosen name nor the part beside it stays.
TEST(StandinRuntime, ADownloadRunningWhenTheWindowClosesLeavesNothing) {
  const fs::path looked = windows_path(VELQUOR_BINARY_DIR "/tests/windows/output/download-running-part-seen");
  fs::remove(looked);
  auto [output, started] = start_standin_page(
      "download-running", "download_running\tC:\\users\\Public\\Downloads\\stock.csv\tid;quantity|1;7\n"
                          "await\t" + looked.string() + "\nclose\n");
  ProgramSession& program = *started;
  ASSERT_TRUE(program.started());
  HWND dialog = program.wait_for_window(save_dialog_title, 60000);
  ASSERT_NE(dialog, nullptr) << read_file(output / "stderr.txt");
  const fs::path chosen = output / "chosen" / "stock.csv", part = output / "chosen" / ".stock.csv.velquor-part";
  ASSERT_TRUE(save_as(dialog, L"stock.csv", chosen));
  for (int i = 0; i < 200 && !fs::exists(part); ++i) Sleep(50);
  ASSERT_TRUE(fs::exists(part)) << read_file(output / "standin-log.txt");
  std::ofstream(looked) << "done";

  auto status = program.wait_for_exit(60000);
  ASSERT_EQ(status, std::optional<DWORD>(0)) << read_file(output / "stderr.txt");
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(output / "chosen"), {}), std::vector<fs::path>{});
  EXPECT_EQ(only(read_log(output / "standin-log.txt"), "download.cancelled_by_shell"), "1");
}

// A download that starts once the program has been told to end opens no dialog and is cancelled
// at once, rather than left waiting for an answer that never comes.
TEST(StandinRuntime, ADownloadStartingAsTheProgramEndsIsCancelled) {
  auto run = run_standin_page(
      "download-ending",
      "request\texit\tPOST\thttp://ipc.localhost/plugin%3Aprocess%7Cexit\tContent-Type: application/json|Origin: "
      "http://shell.localhost|Shell-Invoke-Key: {key}|Shell-Callback: 1|Shell-Error: 2\t{\"code\":0}\n"
      "download\tC:\\users\\Public\\Downloads\\late.csv\tlate\n");
  ASSERT_EQ(run.status, std::optional<DWORD>(0)) << run.stderr_text;
  EXPECT_EQ(only(run.log, "response.exit"), "200");
  EXPECT_EQ(only(run.log, "download.handled"), "1");
  EXPECT_NE(only(run.log, "download.cancelled").find("late.csv"), std::string::npos) << run.stderr_text;
  EXPECT_NE(run.stderr_text.find("download refused: the program is ending"), std::string::npos) << run.stderr_text;
  EXPECT_EQ(run.stderr_text.find("save dialog opened"), std::string::npos) << run.stderr_text;
}

// The window closed while its Save dialog is open (from the taskbar, say): the dialog goes with
// it, the program ends, and the download writes nothing.
TEST(StandinRuntime, TheWindowClosedDuringTheSaveDialogEndsTheDownload) {
  auto [output, started] =
      start_standin_page("download-window-closed", "download\tC:\\users\\Public\\Downloads\\orders.csv\torders\n");
  ProgramSession& program = *started;
  ASSERT_TRUE(program.started());
  HWND dialog = program.wait_for_window(save_dialog_title, 60000);
  ASSERT_NE(dialog, nullptr) << read_file(output / "stderr.txt");
  HWND window = program.wait_for_window(main_window_title, 1000);
  ASSERT_NE(window, nullptr);
  PostMessageW(window, WM_CLOSE, 0, 0);
  auto status = program.wait_for_exit(30000);
  ASSERT_EQ(status, std::optional<DWORD>(0)) << read_file(output / "stderr.txt");
  const std::string errors = read_file(output / "stderr.txt");
  EXPECT_NE(errors.find("download cancelled: its window closed"), std::string::npos) << errors;  // not by the user
  auto log = read_log(output / "standin-log.txt");
  EXPECT_EQ(log.count("download.written"), 0u);
}

}  // namespace
}  // namespace velquor::windows_tests
