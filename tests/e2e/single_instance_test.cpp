// One program per user, on the GTK backend in a real window: a later start brings the running
// window to the front and ends; two started together make one window and one update check.
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "shell_session.h"

namespace velquor::e2e {
namespace {
using namespace std::chrono_literals;

constexpr const char* update_path = "/api/public/desktop-update";

bool viewable(const std::string& id) {
  return shell_output("xwininfo -id " + id).find("Map State: IsViewable") != std::string::npos;
}

bool active(const std::string& id) {
  // "_NET_ACTIVE_WINDOW(WINDOW): window id # 0xa00003"; wmctrl writes ids with leading zeros.
  const std::string root = shell_output("xprop -root _NET_ACTIVE_WINDOW");
  return std::stoul(id, nullptr, 16) == std::stoul(root.substr(root.rfind("0x")), nullptr, 16);
}

int windows_titled(const std::string& title) {
  int count = 0;
  std::istringstream lines(shell_output("wmctrl -l 2>/dev/null"));
  for (std::string line; std::getline(lines, line);) count += line.ends_with(" " + title) ? 1 : 0;
  return count;
}

std::size_t update_checks(const ShellSession& session) {
  std::size_t count = 0;
  for (const auto& request : session.requests()) count += request.value("path", "") == update_path ? 1 : 0;
  return count;
}

TEST(SingleInstance, ASecondStartRaisesTheMinimisedWindowAndEndsWithStatusZero) {
  ShellSession session("single-instance-second", {});
  ASSERT_TRUE(session.service_ready());
  std::optional<std::string> id;
  ASSERT_TRUE(eventually([&] { return (id = session.window_id(window_title)).has_value(); }, 60s))
      << session.program().output();
  ASSERT_TRUE(eventually([&] { return update_checks(session) == 1; }, 30s));

  shell_output("xdotool windowminimize " + *id);
  ASSERT_TRUE(eventually([&] { return !viewable(*id); }, 10s)) << "the window manager did not minimise the window";

  auto second = session.start_again("second.log", {"--lang=ar"});
  ASSERT_TRUE(second->started());
  EXPECT_EQ(second->wait(30s), 0) << second->output();
  EXPECT_TRUE(eventually([&] { return viewable(*id) && active(*id); }, 10s)) << "the first window was not raised";
  EXPECT_EQ(windows_titled(window_title), 1);
  EXPECT_TRUE(session.program().running());
  // The second start checked for no update.
  std::this_thread::sleep_for(2s);
  EXPECT_EQ(update_checks(session), 1u);

  session.close_window(*id);
  EXPECT_EQ(session.program().wait(30s), 0);
}

TEST(SingleInstance, TwoStartedAtOnceGiveOneWindowAndOneUpdateCheck) {
  ShellSession session("single-instance-together", {});
  ASSERT_TRUE(session.service_ready());
  auto second = session.start_again("second.log");
  ASSERT_TRUE(second->started());

  // One of the two ends with 0 once the other's window is up; the other shows that window.
  std::optional<int> ended;
  ASSERT_TRUE(eventually([&] { return (ended = second->wait(0ms)) || (ended = session.program().wait(0ms)); }, 90s));
  EXPECT_EQ(*ended, 0);
  // It ended because the other raised its window, not because it gave up waiting.
  EXPECT_EQ((second->output() + session.program().output()).find("neither showed its window"), std::string::npos);
  std::optional<std::string> id;
  ASSERT_TRUE(eventually([&] { return (id = session.window_id(window_title)).has_value(); }, 60s));
  ASSERT_TRUE(eventually([&] { return update_checks(session) >= 1; }, 30s));
  std::this_thread::sleep_for(3s);
  EXPECT_EQ(windows_titled(window_title), 1);
  EXPECT_EQ(update_checks(session), 1u);
  EXPECT_NE(second->running(), session.program().running());

  session.close_window(*id);
  ChildProcess& remaining = second->running() ? *second : session.program();
  EXPECT_EQ(remaining.wait(30s), 0);
}

}  // namespace
}  // namespace velquor::e2e
