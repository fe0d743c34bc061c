// The real program on the GTK backend against the dev service: what the user and the service see.
#include <algorithm>
#include <cctype>
#include <thread>

#include <gtest/gtest.h>

#include "shell_session.h"

namespace velquor::e2e {
namespace {
using namespace std::chrono_literals;

std::string header(const nlohmann::json& request, const std::string& name) {
  const auto& headers = request.at("headers");
  for (auto it = headers.begin(); it != headers.end(); ++it) {
    std::string key = it.key();
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      return it.value().get<std::string>();
    }
  }
  return "";
}

// Physical size of a window as X sees it: "Width: N" and "Height: N" of xwininfo.
std::pair<int, int> window_size(const std::string& id) {
  std::string info = shell_output("xwininfo -id " + id);
  auto number_after = [&](const std::string& label) {
    auto at = info.find(label);
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + label.size()));
  };
  return {number_after("Width: "), number_after("Height: ")};
}

TEST(Dashboard, OpensMaximisedRefusesTheBridgeAndEndsWithStatusZeroOnClose) {
  ShellSession session("dashboard", {});
  ASSERT_TRUE(session.service_ready());
  ASSERT_TRUE(session.program().started());

  std::optional<std::string> id;
  ASSERT_TRUE(eventually([&] { return (id = session.window_id(window_title)).has_value(); }, 60s))
      << session.program().output();

  // The page leaves its report in the document title once every bridge call has settled.
  std::optional<nlohmann::json> report;
  ASSERT_TRUE(eventually(
      [&] {
        report = session.title_report();
        return report && report->is_object() && report->value("ready", false);
      },
      90s))
      << session.program().output();
  EXPECT_EQ(report->at("isShell"), true);
  EXPECT_EQ(report->at("windowLabel"), "main");
  EXPECT_EQ(report->at("userAgent"), user_agent);
  const auto& calls = report->at("calls");
  for (const char* command : {"plugin:app|version", "plugin:app|name", "plugin:updater|check"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(calls.at(command).at("state"), "rejected");
    EXPECT_EQ(calls.at(command).at("error"), std::string("Command ") + command + " not allowed by ACL");
  }
  // The channel-data fetch is the one command past the gate: it fails on its missing header.
  EXPECT_EQ(calls.at("plugin:__SHELL_CHANNEL__|fetch").at("error"), "missing channel id header");

  // Under a window manager the window really is maximised, beyond its 1366 x 768 default size.
  std::string state = shell_output("xprop -id " + *id + " _NET_WM_STATE");
  EXPECT_NE(state.find("_NET_WM_STATE_MAXIMIZED_VERT"), std::string::npos) << state;
  EXPECT_NE(state.find("_NET_WM_STATE_MAXIMIZED_HORZ"), std::string::npos) << state;
  auto [width, height] = window_size(*id);
  EXPECT_GT(width, 1366);
  EXPECT_GT(height, 768);

  auto dashboard = session.request_to("/dashboard");
  ASSERT_TRUE(dashboard);
  EXPECT_EQ(header(*dashboard, "User-Agent"), user_agent);

  std::optional<nlohmann::json> check;
  ASSERT_TRUE(eventually([&] { return (check = session.request_to("/api/public/desktop-update")).has_value(); }, 60s));
  EXPECT_EQ(check->at("method"), "GET");
  EXPECT_EQ(check->at("query"), "current=1.1.2");
  EXPECT_EQ(header(*check, "Accept"), "application/json");
  EXPECT_EQ(header(*check, "User-Agent"), "shell-plugin-updater/2.14.0");

  // Two animation frames after the last DOM change, so the picture is not stale.
  std::this_thread::sleep_for(1s);
  session.screenshot("dashboard");

  session.close_window(*id);
  EXPECT_EQ(session.program().wait(30s), std::optional<int>(0)) << session.program().output();
}

}  // namespace
}  // namespace velquor::e2e
