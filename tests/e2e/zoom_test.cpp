// The user cannot zoom the shell's pages, yet the page still receives the keys and wheel turns
// that would zoom a browser (Ctrl with plus, equals, minus, 0 and the wheel).
#include <thread>

#include <gtest/gtest.h>

#include "shell_session.h"

namespace velquor::e2e {
namespace {
using namespace std::chrono_literals;

std::optional<nlohmann::json> ready_report(const ShellSession& session) {
  auto report = session.title_report();
  if (!report || !report->is_object() || !report->value("ready", false)) return std::nullopt;
  return report;
}

TEST(Zoom, CtrlKeysAndWheelReachThePageWhichStaysUnzoomed) {
  ShellSession session("zoom", {}, VELQUOR_BRIDGE_SHELL, {"zoom.html"});
  ASSERT_TRUE(session.service_ready());
  std::optional<std::string> id;
  ASSERT_TRUE(eventually([&] { return (id = session.window_id(window_title)).has_value(); }, 60s))
      << session.program().output();
  // The page's report once the window is maximised (wider than its default 1366 pixels).
  std::optional<nlohmann::json> before;
  ASSERT_TRUE(eventually(
      [&] {
        before = ready_report(session);
        return before && before->at("width").get<int>() > 1366;
      },
      60s))
      << session.program().output();

  // The web view takes the keyboard once its window is active and it is clicked; the wheel turns
  // go to where the pointer is. On a busy machine the first click can come before the window is
  // ready for it, so it is repeated until the page has seen one.
  bool clicked = false;
  for (int attempt = 0; attempt < 5 && !clicked; ++attempt) {
    shell_output("xdotool windowactivate --sync " + *id + " mousemove --window " + *id + " 400 300 click 1");
    clicked = eventually(
        [&] {
          auto report = ready_report(session);
          return report && report->value("clicks", 0) > 0;
        },
        5s);
  }
  ASSERT_TRUE(clicked) << session.program().output();
  shell_output("xdotool key ctrl+plus ctrl+equal ctrl+equal ctrl+minus ctrl+0 ctrl+equal");
  shell_output("xdotool keydown ctrl click 4 click 4 click 4 keyup ctrl");

  std::optional<nlohmann::json> after;
  ASSERT_TRUE(eventually(
      [&] {
        after = ready_report(session);
        return after && after->at("keys").size() >= 6 && after->at("ctrlWheel").get<int>() >= 3;
      },
      20s))
      << (after ? after->dump() : "no report") << "\n" << session.program().output();
  EXPECT_EQ(after->at("keys"), nlohmann::json({"+", "=", "=", "-", "0", "="}));
  // Not zoomed: the same width in CSS pixels and the same pixel ratio as before.
  EXPECT_EQ(after->at("width"), before->at("width"));
  EXPECT_EQ(after->at("ratio"), before->at("ratio"));
  session.screenshot("zoom");

  session.close_window(*id);
  EXPECT_EQ(session.program().wait(30s), std::optional<int>(0)) << session.program().output();
}

}  // namespace
}  // namespace velquor::e2e
