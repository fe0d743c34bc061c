// Menus a local page builds, shown by the platform: what the backend is asked to show, and the
// user's choice travelling back to the chosen item's handler channel.
#include <gmock/gmock.h>

#include "support/shell_app.h"

namespace velquor::test_support {
namespace {

using ::testing::HasSubstr;
using MenuCall = platform::HeadlessBackend::MenuCall;

// Every test talks to its own running shell, whose headless backend records menu calls instead of
// showing a menu. The tests send commands as a page would, then compare what the backend was
// given.
class NativeMenus : public ::testing::Test {
 protected:
  ShellApp shell;

  void SetUp() override { ASSERT_TRUE(shell.started()) << shell.error(); }

  // A refusal is a non-fatal failure, so the body is still parsed and returned. Commands that are
  // expected to fail go through shell.call instead.
  Json ok(const std::string& command, const std::string& body) {
    auto answer = shell.call(command, body);
    EXPECT_TRUE(answer.ok) << command << ": " << answer.body;
    return answer.json();
  }
  std::vector<std::string> ids(const platform::MenuSpec& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) out.push_back(entry.id);
    return out;
  }
  // Returns just the scripts that follow the choice: with 2 scripts run before, it waits for the
  // third and copies from index 2 on. The count must be taken before the choice, or a quick reply
  // would already be in it and the wait would be for one script too many.
  std::vector<std::string> choose(const std::string& id) {
    const std::size_t from = shell.scripts().size();
    EXPECT_TRUE(shell.backend().choose_menu_entry(id)) << id;
    EXPECT_TRUE(shell.backend().wait_for_scripts("main", from + 1)) << id;
    auto scripts = shell.scripts();
    return {scripts.begin() + static_cast<std::ptrdiff_t>(from), scripts.end()};
  }
};

// Only the separator names its item type; "checked" makes an entry a check item. The channel
// numbers differ, so a reply shows which handler was reached.
constexpr const char* menu_options = R"({"kind":"Menu","options":{"id":"top","items":[
  {"id":"open","text":"&Open","accelerator":"CmdOrCtrl+O","handler":"__CHANNEL__:41"},
  {"item":"Separator"},
  {"id":"auto","text":"Auto","checked":true,"handler":"__CHANNEL__:42"},
  {"id":"more","text":"More","items":[{"id":"deep","text":"Deep","handler":"__CHANNEL__:43"}]}]}})";

TEST_F(NativeMenus, PopupShowsTheModelAndAChoiceReachesTheItemsChannel) {
  const Json menu = ok("plugin:menu|new", menu_options);
  const std::string target = R"("rid":)" + menu[0].dump() + R"(,"kind":"Menu")";
  EXPECT_TRUE(ok("plugin:menu|popup", "{" + target + R"(,"at":{"x":10,"y":20}})").is_null());

  const auto calls = shell.backend().menu_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, MenuCall::Kind::popup);
  EXPECT_EQ(calls[0].window, "main");
  EXPECT_EQ(calls[0].at, (platform::PhysicalPosition{10, 20}));
  const auto& entries = *calls[0].menu;
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0].text, "&Open");
  EXPECT_EQ(entries[0].accelerator, "CmdOrCtrl+O");
  EXPECT_EQ(entries[1].kind, platform::MenuEntry::Kind::separator);
  EXPECT_EQ(entries[2].kind, platform::MenuEntry::Kind::check);
  EXPECT_TRUE(entries[2].checked);
  EXPECT_EQ(ids(entries[3].children), std::vector<std::string>{"deep"});

  // ElementsAre with one matcher demands exactly one script per choice. The index is 0 for all
  // three choices because each goes to a channel that has had no message yet.
  EXPECT_THAT(choose("open"), ::testing::ElementsAre(HasSubstr("runReply([41, {\"message\": \"open\", \"index\": 0}])")));
  EXPECT_THAT(choose("deep"), ::testing::ElementsAre(HasSubstr("runReply([43, {\"message\": \"deep\", \"index\": 0}])")));
  // A check item turns over as the native menu shows it, then tells its channel.
  EXPECT_THAT(choose("auto"), ::testing::ElementsAre(HasSubstr("runReply([42, {\"message\": \"auto\", \"index\": 0}])")));
  auto items = ok("plugin:menu|items", "{" + target + "}");
  // The check item is third in the list and its rid comes first in its entry. It began as checked,
  // so one choice leaves it false.
  EXPECT_EQ(ok("plugin:menu|is_checked", R"({"rid":)" + items[2][0].dump() + "}"), false);
}

TEST_F(NativeMenus, MenuBarsAreSetAndFollowChangesToTheModel) {
  const Json menu = ok("plugin:menu|new", menu_options);
  // The closing brace is left off so that each call can end the object or add its own keys first.
  const std::string rid = R"({"rid":)" + menu[0].dump();
  EXPECT_TRUE(ok("plugin:menu|set_as_window_menu", rid + "}").is_null());
  EXPECT_TRUE(ok("plugin:menu|set_as_app_menu", rid + "}").is_null());
  auto items = ok("plugin:menu|items", rid + R"(,"kind":"Menu"})");
  EXPECT_TRUE(ok("plugin:menu|set_text", R"({"rid":)" + items[0][0].dump() + R"(,"kind":"MenuItem","text":"Open…"})")
                  .is_null());

  const auto calls = shell.backend().menu_calls();
  // Two calls set the bars and the one text change adds two more. Creating the menu and listing
  // its items add none.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].kind, MenuCall::Kind::window_menu);
  EXPECT_EQ(calls[0].window, "main");
  EXPECT_EQ(calls[1].kind, MenuCall::Kind::application_menu);
  // The change reaches both bars that show the item.
  EXPECT_EQ(calls[2].kind, MenuCall::Kind::application_menu);
  EXPECT_EQ(calls[3].kind, MenuCall::Kind::window_menu);
  EXPECT_EQ((*calls[3].menu)[0].text, "Open…");

  // A position must be a point; a logical one is scaled by the window's factor (1 here).
  EXPECT_EQ(ok("plugin:menu|popup", rid + R"(,"kind":"Menu","at":{"Logical":{"x":3,"y":4}}})"), Json());
  // The popup is the newest call, so it is read from the back of a fresh copy; the list taken
  // above does not have it.
  EXPECT_EQ(shell.backend().menu_calls().back().at, (platform::PhysicalPosition{3, 4}));
  auto bad = shell.call("plugin:menu|popup", rid + R"(,"kind":"Menu","at":{"x":"left"}})");
  EXPECT_FALSE(bad.ok);
  // The message quotes the position as the page sent it.
  EXPECT_EQ(bad.json(), R"(menu error: invalid position {"x":"left"})");
}

}  // namespace
}  // namespace velquor::test_support
