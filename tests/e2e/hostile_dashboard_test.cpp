// The real program under a dashboard that attacks it: hostile input on both transports, a download
// click (left unanswered in the Save dialog), granted commands, and the redirect onto the shell's own page while messages are posted.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "shell_session.h"

namespace velquor::e2e {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Files under folder whose name comes from the page's download (the engine may add a suffix).
std::vector<fs::path> downloaded_files(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().find("velquor-download") != std::string::npos) out.push_back(entry.path());
  }
  return out;
}

// The longest "loop stall: N ms" the program reported once the hostile page was showing (the
// engine's own start-up comes before), or 0.
int longest_stall(const std::string& output) {
  int longest = 0;
  const std::string marker = "loop stall: ";
  const auto shown = output.find("document title: hostile dashboard");
  for (auto at = output.find(marker, shown == std::string::npos ? 0 : shown); at != std::string::npos;
       at = output.find(marker, at + 1)) {
    longest = std::max(longest, std::atoi(output.c_str() + at + marker.size()));
  }
  return longest;
}

TEST(HostileDashboard, GetsNothingCrashesNothingAndWritesNothing) {
  ShellSession session("hostile", {"--dashboard", VELQUOR_HOSTILE_DASHBOARD});
  ASSERT_TRUE(session.service_ready());
  ASSERT_TRUE(session.program().started());

  std::optional<nlohmann::json> report;
  ASSERT_TRUE(eventually(
      [&] {
        report = session.title_report();
        return (report && report->is_object() && report->value("ready", false)) || !session.program().running();
      },
      240s))
      << session.program().output();
  ASSERT_TRUE(session.program().running()) << "ended with " << session.program().wait(1s).value_or(-1) << "\n"
                                           << session.program().output();
  ASSERT_TRUE(report && report->is_object()) << session.program().output();

  for (const auto& [command, outcome] : report->at("calls").items()) {
    SCOPED_TRACE(command);
    EXPECT_EQ(outcome.at("state"), "rejected");
    EXPECT_EQ(outcome.at("error"), "Command " + command + " not allowed by ACL");
  }
  EXPECT_EQ(report->at("calls").size(), 4u);
  // The last call went by the message transport, under a page that had replaced the prototypes.
  EXPECT_EQ(report->at("intercepted"), nlohmann::json::array());
  EXPECT_EQ(report->at("deepIpc"), "500 Internal Server Error");
  // The program reports every turn of its loop that kept the window waiting over 100 ms.
  const auto output = session.program().output();
  const int stall = longest_stall(output);
  std::cout << "longest loop stall while attacked: " << stall << " ms\n";
  EXPECT_LT(stall, 1000) << output;

  // The page's own download click waits in the Save dialog, which nobody answers: nothing written.
  EXPECT_NE(output.find("save dialog opened for velquor-download.txt"), std::string::npos) << output;
  EXPECT_EQ(downloaded_files(session.folder()), std::vector<fs::path>{});
  EXPECT_FALSE(fs::exists(session.folder() / "home" / "Downloads"));

  // The redirect onto the shell's page, with granted commands posted all the while: the program
  // goes on running (a granted exit would end it with 42).
  ASSERT_TRUE(eventually([&] { return session.request_to("/__test/redirect").has_value(); }, 60s));
  ASSERT_TRUE(eventually([&] { return output.find("load finished: shell://localhost/") != std::string::npos ||
                                      session.program().output().find("load finished: shell://localhost/") !=
                                          std::string::npos; }, 30s));
  std::this_thread::sleep_for(5s);
  ASSERT_TRUE(session.program().running()) << session.program().output();

  std::optional<std::string> id;
  ASSERT_TRUE(eventually([&] { return (id = session.window_id(window_title)).has_value(); }, 30s));
  session.close_window(*id);
  EXPECT_EQ(session.program().wait(30s), std::optional<int>(0)) << output;
}

}  // namespace
}  // namespace velquor::e2e
