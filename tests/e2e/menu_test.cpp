// A page's context menu in the real engine: shown by GTK, chosen with the keyboard as a user
// would (xdotool), and the choice reported on the chosen item's handler channel.
#include <thread>

#include <gtest/gtest.h>

#include "shell_session.h"

namespace velquor::e2e {
namespace {
using namespace std::chrono_literals;

bool title_is(const ShellSession& session, const char* key) {
  auto report = session.title_report();
  return report && report->is_object() && report->contains(key);
}

TEST(Menu, ContextMenuItemChosenWithTheKeyboardReachesItsHandlerChannel) {
  ShellSession session("menu", {}, VELQUOR_BRIDGE_SHELL, {"menu.html"});
  ASSERT_TRUE(session.service_ready());
  ASSERT_TRUE(eventually([&] { return title_is(session, "shown") || title_is(session, "error"); }, 60s))
      << session.program().output();
  ASSERT_TRUE(title_is(session, "shown")) << session.title_report()->dump();
  // The menu maps and takes the keyboard a moment after the page's call has been answered.
  std::this_thread::sleep_for(1s);
  session.screenshot("menu-open");
  // The first Down selects the first item, the second moves to "Second"; Return chooses it.
  shell_output("xdotool key Down Down Return");
  ASSERT_TRUE(eventually([&] { return title_is(session, "chosen"); }, 20s)) << session.program().output();
  EXPECT_EQ(*session.title_report(), nlohmann::json({{"chosen", "second"}, {"index", 0}}));

  auto id = session.window_id(window_title);
  ASSERT_TRUE(id);
  session.close_window(*id);
  EXPECT_EQ(session.program().wait(30s), std::optional<int>(0)) << session.program().output();
}

}  // namespace
}  // namespace velquor::e2e
