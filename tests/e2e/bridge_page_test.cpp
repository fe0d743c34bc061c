// The page side of the bridge in the real engine: a local page calls granted commands over the
// custom protocol, then (on a page whose policy blocks every connection) over the message
// transport; channel messages, events and a refused command on both.
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "shell_session.h"

namespace velquor::e2e {
namespace {
using namespace std::chrono_literals;

std::vector<nlohmann::json> phase_reports(const std::string& output) {
  std::vector<nlohmann::json> out;
  std::istringstream lines(output);
  const std::string marker = "document title: ";
  for (std::string line; std::getline(lines, line);) {
    auto at = line.find(marker);
    if (at == std::string::npos) continue;
    auto report = nlohmann::json::parse(line.substr(at + marker.size()), nullptr, false);
    if (report.is_object() && report.value("ready", false)) out.push_back(std::move(report));
  }
  return out;
}

void expect_bridge_works(const nlohmann::json& report) {
  SCOPED_TRACE(report.dump());
  EXPECT_EQ(report.at("version"), nlohmann::json({{"ok", true}, {"value", "1.1.2"}}));
  // Sizes as sent (JSON text, or raw bytes), back in index order whatever the arrival order was.
  nlohmann::json channel = nlohmann::json::array();
  int index = 0;
  for (int size : {10, 20000, 10, 8191, 8192}) channel.push_back({{"index", index++}, {"kind", "json"}, {"size", size}});
  channel.push_back({{"index", index++}, {"kind", "bytes"}, {"size", 1023}});
  // Fetched over the message transport, raw bytes come as an array of byte values.
  channel.push_back({{"index", index++}, {"kind", report.at("phase") == "custom" ? "bytes" : "array"}, {"size", 1024}});
  EXPECT_EQ(report.at("channel").at("value"), channel);
  EXPECT_EQ(report.at("event").at("value").at("event"), "e2e-ping");
  EXPECT_EQ(report.at("event").at("value").at("payload").at("phase"), report.at("phase"));
  EXPECT_EQ(report.at("refused"),
            nlohmann::json({{"ok", false}, {"error", "Command plugin:e2e|forbidden not allowed by ACL"}}));
}

TEST(BridgePage, GrantedCommandsChannelsAndEventsWorkOnBothTransports) {
  ShellSession session("bridge-page", {}, VELQUOR_BRIDGE_SHELL);
  ASSERT_TRUE(session.service_ready());
  std::vector<nlohmann::json> reports;
  ASSERT_TRUE(eventually([&] { return (reports = phase_reports(session.program().output())).size() >= 2; }, 120s))
      << session.program().output();
  EXPECT_EQ(reports[0].at("phase"), "custom");
  EXPECT_EQ(reports[1].at("phase"), "message");
  // The second page's policy refuses every connection: its answers came by the message transport.
  for (const auto& report : reports) expect_bridge_works(report);

  std::this_thread::sleep_for(1s);
  session.screenshot("bridge-page");
  auto id = session.window_id(window_title);
  ASSERT_TRUE(id);
  session.close_window(*id);
  EXPECT_EQ(session.program().wait(30s), std::optional<int>(0)) << session.program().output();
}

}  // namespace
}  // namespace velquor::e2e
