// What a customer does with the dashboard: export a report, follow a link to another site, print
// an invoice, come back to work after the service could not be reached, and find themselves still
// signed in at the next start.
#include <algorithm>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "shell_session.h"

namespace velquor::e2e {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* save_dialog_title = "حفظ الملف · Save file";
constexpr const char* dashboard_url = "https://127.0.0.1:47321/dashboard";
constexpr const char* export_url = "https://127.0.0.1:47321/__test/export";

std::string page(const std::string& name) { return std::string(VELQUOR_CUSTOMER_PAGES) + "/" + name; }

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> files_in(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The ids of the windows titled title now.
std::vector<std::string> windows_titled(const std::string& title) {
  std::vector<std::string> out;
  std::istringstream lines(shell_output("wmctrl -l 2>/dev/null"));
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > title.size() && line.ends_with(" " + title)) out.push_back(line.substr(0, line.find(' ')));
  }
  return out;
}

// The main window once its page has reported ready.
std::string ready_window(ShellSession& session) {
  std::optional<std::string> id;
  EXPECT_TRUE(eventually([&] { return (id = session.window_id(window_title)).has_value(); }, 60s))
      << session.program().output();
  EXPECT_TRUE(eventually(
      [&] {
        auto report = session.title_report();
        return report && report->is_object() && report->value("ready", false);
      },
      60s))
      << session.program().output();
  return id.value_or("");
}

// A click of the user at a point of the window's page.
void click(const std::string& window, int x, int y) {
  shell_output("xdotool windowactivate --sync " + window + " mousemove --window " + window + " " +
               std::to_string(x) + " " + std::to_string(y) + " click 1");
}

void press(const std::string& window, const std::string& keys) {
  shell_output("xdotool windowactivate --sync " + window + " key --clearmodifiers " + keys);
}

void close_and_expect_zero(ShellSession& session, const std::string& id) {
  session.close_window(id);
  EXPECT_EQ(session.program().wait(30s), std::optional<int>(0)) << session.program().output();
}

TEST(Downloads, AClickedExportIsSavedWhereTheUserSaysAndEscapeSavesNothing) {
  ShellSession session("downloads-clicked", {"--dashboard", page("exports.html")});
  ASSERT_TRUE(session.service_ready());
  const fs::path downloads = session.folder() / "home" / "Downloads";
  fs::create_directories(downloads);
  const std::string id = ready_window(session);
  ASSERT_FALSE(id.empty());
  const std::string served = shell_output(std::string("curl -sk ") + export_url);
  ASSERT_GT(served.size(), 100000u);

  // The export link, clicked: the Save dialog comes up with the proposed name selected in the
  // Downloads folder, and Enter saves it there.
  click(id, 300, 200);
  std::vector<std::string> dialogs;
  ASSERT_TRUE(eventually([&] { return !(dialogs = windows_titled(save_dialog_title)).empty(); }, 30s))
      << session.program().output();
  EXPECT_EQ(files_in(downloads), std::vector<std::string>{}) << "written before the user chose";
  std::this_thread::sleep_for(1s);
  session.screenshot("save-dialog");
  press(dialogs.front(), "Return");
  const fs::path saved = downloads / "sales-report.csv";
  ASSERT_TRUE(eventually([&] { return session.program().output().find("download saved:") != std::string::npos; }, 30s))
      << session.program().output();
  EXPECT_EQ(files_in(downloads), std::vector<std::string>{"sales-report.csv"});
  EXPECT_TRUE(read_file(saved) == served) << "the saved file differs from the served bytes";

  // Again, and Escape: nothing more is written and the first file stays as it was.
  ASSERT_TRUE(eventually([&] { return windows_titled(save_dialog_title).empty(); }, 10s));
  click(id, 300, 200);
  ASSERT_TRUE(eventually([&] { return !(dialogs = windows_titled(save_dialog_title)).empty(); }, 30s))
      << session.program().output();
  press(dialogs.front(), "Escape");
  ASSERT_TRUE(eventually([&] { return session.program().output().find("download cancelled") != std::string::npos; }, 30s))
      << session.program().output();
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(files_in(downloads), std::vector<std::string>{"sales-report.csv"});
  EXPECT_TRUE(read_file(saved) == served);

  close_and_expect_zero(session, id);
}

TEST(Downloads, DownloadsNobodyClickedOpenOneDialogAndWriteNothing) {
  ShellSession session("downloads-unclicked", {"--dashboard", page("unclicked_downloads.html")});
  ASSERT_TRUE(session.service_ready());
  const fs::path downloads = session.folder() / "home" / "Downloads";
  fs::create_directories(downloads);
  const std::string id = ready_window(session);
  ASSERT_FALSE(id.empty());
  // The engine may fold the same address's downloads into one; every other is refused.
  ASSERT_TRUE(eventually([&] { return count(session.program().output(), "download refused: a save dialog is already open") >= 2; },
                         30s))
      << session.program().output();
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(windows_titled(save_dialog_title).size(), 1u);
  EXPECT_EQ(count(session.program().output(), "save dialog opened"), 1u) << session.program().output();
  EXPECT_EQ(files_in(downloads), std::vector<std::string>{});
  close_and_expect_zero(session, id);
  EXPECT_EQ(files_in(downloads), std::vector<std::string>{});
}

TEST(NewWindows, AClickedWebLinkOpensInTheSystemBrowserAndNothingElseOpens) {
  ShellSession session("new-windows", {"--dashboard", page("links.html")});
  ASSERT_TRUE(session.service_ready());
  const std::string id = ready_window(session);
  ASSERT_FALSE(id.empty());
  // The page's own window.open calls, without a click.
  ASSERT_TRUE(eventually([&] { return count(session.program().output(), "A page asked for a new window at https://unasked.example.com/") >= 3; },
                         30s))
      << session.program().output();
  EXPECT_EQ(session.title_report()->value("opened", false), true) << "window.open gave the page a window";

  click(id, 300, 75);   // https, target=_blank
  click(id, 300, 275);  // file:
  click(id, 300, 475);  // another program's scheme
  ASSERT_TRUE(eventually([&] { return !session.opened_addresses().empty(); }, 30s)) << session.program().output();
  // The engine itself keeps a web page from opening file: addresses; the other program's scheme
  // reaches the shell, which refuses it.
  ASSERT_TRUE(eventually([&] { return count(session.program().output(), "A page asked for a new window at steam://run/1; refused.") >= 1; }, 30s))
      << session.program().output();
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(session.opened_addresses(), std::vector<std::string>{"https://help.example.com/velquor/guide?topic=export"});
  // One window of the program, never a second web view.
  EXPECT_EQ(windows_titled(window_title).size(), 1u);
  close_and_expect_zero(session, id);
}

TEST(Printing, WindowPrintAndCtrlPOpenThePrintDialogWhichPrintsToAPdf) {
  // An invoice among the shell's own pages: printing needs no service.
  ShellSession session("printing", {}, VELQUOR_BRIDGE_SHELL, {"print.html"}, /*service_first=*/false);
  ASSERT_TRUE(session.program().started());
  const std::string id = ready_window(session);
  ASSERT_FALSE(id.empty());

  // Ctrl+P shows the print dialog. The only printer here is the toolkit's file printer, which
  // writes output.pdf in the program's folder: chosen in the list, then Print.
  const fs::path pdf = fs::current_path() / "output.pdf";
  fs::remove(pdf);
  std::vector<std::string> dialogs;
  click(id, 900, 600);
  press(id, "ctrl+p");
  ASSERT_TRUE(eventually([&] { return !(dialogs = windows_titled("Print")).empty(); }, 30s))
      << shell_output("wmctrl -l") << session.program().output();
  std::this_thread::sleep_for(1s);
  shell_output("xdotool mousemove --window " + dialogs.front() + " 80 88 click 1");
  std::this_thread::sleep_for(1s);
  session.screenshot("print-to-file");
  shell_output("xdotool mousemove --window " + dialogs.front() + " 579 488 click 1");
  ASSERT_TRUE(eventually([&] { return fs::exists(pdf) && fs::file_size(pdf) > 1000; }, 60s))
      << shell_output("wmctrl -l") << session.program().output();
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(read_file(pdf).substr(0, 5), "%PDF-");
  fs::remove(pdf);
  ASSERT_TRUE(eventually([&] { return windows_titled("Print").empty(); }, 30s));

  // window.print() from the invoice's button shows it too; Escape closes it.
  click(id, 300, 200);
  ASSERT_TRUE(eventually([&] { return !(dialogs = windows_titled("Print")).empty(); }, 30s))
      << shell_output("wmctrl -l") << session.program().output();
  std::this_thread::sleep_for(1s);
  session.screenshot("print-dialog");
  press(dialogs.front(), "Escape");
  ASSERT_TRUE(eventually([&] { return windows_titled("Print").empty(); }, 30s));

  close_and_expect_zero(session, id);
}

TEST(Offline, TheShellsPageShowsAndTheDashboardLoadsByItselfOnceTheServiceAnswers) {
  ShellSession session("offline", {}, VELQUOR_PROGRAM, {}, /*service_first=*/false);
  ASSERT_TRUE(session.program().started());
  std::optional<std::string> id;
  ASSERT_TRUE(eventually([&] { return (id = session.window_id(window_title)).has_value(); }, 60s))
      << session.program().output();
  ASSERT_TRUE(eventually([&] { return session.program().output().find("load finished: about:blank") != std::string::npos; },
                         60s))
      << session.program().output();
  const auto output = session.program().output();
  EXPECT_NE(output.find("service unreachable ("), std::string::npos) << output;
  EXPECT_EQ(session.title_report(), nlohmann::json(window_title));
  std::this_thread::sleep_for(1s);
  session.screenshot("offline");

  // A few failures in a row later the service comes up; the next attempt finds it.
  std::this_thread::sleep_for(5s);
  ASSERT_TRUE(session.start_service());
  ASSERT_TRUE(eventually([&] { return session.request_to("/dashboard").has_value(); }, 40s)) << session.program().output();
  ASSERT_TRUE(eventually(
      [&] { return session.program().output().find(std::string("load finished: ") + dashboard_url) != std::string::npos; },
      30s))
      << session.program().output();
  ASSERT_TRUE(session.program().running());
  close_and_expect_zero(session, *id);
}

// A document of the service whose connection breaks once its start has shown stays as it came:
// the shell's offline page is only for a load that never showed anything.
TEST(Offline, ADocumentCutOffPartWayStaysShown) {
  ShellSession session("offline-cut", {"--dashboard", page("cut_load.html")});
  ASSERT_TRUE(session.service_ready());
  std::optional<std::string> id;
  ASSERT_TRUE(eventually([&] { return (id = session.window_id(window_title)).has_value(); }, 60s))
      << session.program().output();
  ASSERT_TRUE(eventually([&] { return session.program().output().find("load failed: https://127.0.0.1:47321/__test/cut") !=
                                      std::string::npos; },
                         60s))
      << session.program().output();
  std::this_thread::sleep_for(2s);
  session.screenshot("cut-off");
  const auto output = session.program().output();
  EXPECT_EQ(output.find("service unreachable ("), std::string::npos) << output;
  EXPECT_EQ(session.title_report(), nlohmann::json("cut part-way")) << output;
  close_and_expect_zero(session, *id);
}

TEST(Cookies, TheNextStartsFirstRequestCarriesTheSignInCookie) {
  ShellSession session("cookies", {"--dashboard", page("cookie.html")});
  ASSERT_TRUE(session.service_ready());
  std::optional<std::string> id;
  ASSERT_TRUE(eventually([&] { return (id = session.window_id(window_title)).has_value(); }, 60s))
      << session.program().output();
  ASSERT_TRUE(eventually([&] { return session.title_report() == nlohmann::json("cookie kept"); }, 60s))
      << session.program().output();
  close_and_expect_zero(session, *id);
  const std::size_t first_start_requests = session.requests().size();

  // The very first request of the next start, the dashboard itself, already carries it.
  auto again = session.start_again("second-start.log");
  std::optional<nlohmann::json> first;
  ASSERT_TRUE(eventually(
      [&] {
        const auto requests = session.requests();
        for (std::size_t i = first_start_requests; i < requests.size() && !first; ++i) {
          if (requests[i].value("path", "") == "/dashboard") first = requests[i];
        }
        return first.has_value();
      },
      60s))
      << again->output();
  EXPECT_NE((*first)["headers"].value("Cookie", "").find("velquor_session=signed-in"), std::string::npos)
      << first->dump();
  ASSERT_TRUE(eventually([&] { return again->output().find("document title: cookie kept") != std::string::npos; }, 60s))
      << again->output();
  std::optional<std::string> second_id;
  ASSERT_TRUE(eventually([&] { return (second_id = session.window_id(window_title)).has_value(); }, 30s));
  session.close_window(*second_id);
  EXPECT_EQ(again->wait(30s), std::optional<int>(0)) << again->output();
  // The engine's processes end after the program and write to its standard error: a cookie jar
  // swapped under the network process shows there as GLib's criticals.
  std::this_thread::sleep_for(2s);
  for (const std::string& output : {session.program().output(), again->output()}) {
    EXPECT_EQ(output.find("CRITICAL"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace velquor::e2e
