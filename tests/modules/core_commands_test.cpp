// The built-in modules as a local page of window "main" calls them, through the whole bridge.
#include <gtest/gtest.h>

#include "support/shell_app.h"

namespace velquor::test_support {
namespace {

// Each test gets its own ShellApp, as googletest builds a new fixture object per test. Resource
// ids, menus and window state therefore never carry over from one test to the next.
class CoreCommands : public ::testing::Test {
 protected:
  ShellApp shell;

  // A fatal failure here keeps the test body from running against a shell that did not start.
  void SetUp() override { ASSERT_TRUE(shell.started()) << shell.error(); }

  // Calls a command that must succeed and returns its decoded answer. The status is 200 for failed
  // commands too, so success is read from answer.ok. The checks are non-fatal, and a test goes on
  // after a mismatch.
  Json ok(const std::string& command, const std::string& body = "{}") {
    auto answer = shell.call(command, body);
    EXPECT_EQ(answer.status, 200) << command;
    EXPECT_TRUE(answer.ok) << command << ": " << answer.body;
    return answer.json();
  }
  // The counterpart of ok(): the command must fail, yet still with status 200. An error that is a
  // JSON string is returned without its quotes; anything else comes back as the raw body.
  std::string failure(const std::string& command, const std::string& body = "{}") {
    auto answer = shell.call(command, body);
    EXPECT_EQ(answer.status, 200) << command;
    EXPECT_FALSE(answer.ok) << command << ": " << answer.body;
    auto text = answer.json();
    return text.is_string() ? text.get<std::string>() : answer.body;
  }
};

TEST_F(CoreCommands, AppAnswers) {
  EXPECT_EQ(ok("plugin:app|version"), "1.1.2");
  EXPECT_EQ(ok("plugin:app|name"), "Velquor");
  EXPECT_EQ(ok("plugin:app|bundle_type"), "nsis");
  EXPECT_EQ(ok("plugin:app|supports_multiple_windows"), true);
  EXPECT_TRUE(ok("plugin:app|shell_version").is_string());
  EXPECT_TRUE(ok("plugin:app|identifier").is_string());
}

TEST_F(CoreCommands, GrantedKeysWithoutCommandsAreNotFound) {
  // Two different errors are told apart. When the module exists but lacks the command, the text
  // names the command without its prefix; when the whole module is absent, it names the module.
  // Neither is the permission error, which WindowQueries checks with start_dragging.
  const std::pair<const char*, const char*> cases[] = {
      {"plugin:app|register_listener", "Command register_listener not found"},
      {"plugin:app|remove_listener", "Command remove_listener not found"},
      {"plugin:window|activity_name", "Command activity_name not found"},
      {"plugin:window|scene_identifier", "Command scene_identifier not found"},
      {"plugin:webview|internal_toggle_devtools", "Command internal_toggle_devtools not found"},
      {"plugin:tray|new", "plugin tray not found"},
      {"plugin:tray|set_icon", "plugin tray not found"},
  };
  for (const auto& [command, text] : cases) EXPECT_EQ(failure(command), text) << command;
}

TEST_F(CoreCommands, ImageDecodingIsNotPartOfThisBuild) {
  // Only the beginning is compared, since the message goes on after the feature names.
  EXPECT_TRUE(failure("plugin:image|from_bytes", R"({"bytes":[1,2,3]})")
                  .starts_with("from_bytes is only supported if the `image-ico` or `image-png`"));
  EXPECT_TRUE(failure("plugin:image|from_path", R"({"path":"x.png"})")
                  .starts_with("from_path is only supported if the `image-ico` or `image-png`"));
}

TEST_F(CoreCommands, ImagesLiveInTheResourceTableUntilClosed) {
  // Four bytes per pixel: 2 by 1 pixels need 2 * 1 * 4 = 8 bytes, exactly what is passed. The
  // answer is not the image but a number that stands for it in later calls.
  auto rid = ok("plugin:image|new", R"({"rgba":[1,2,3,4,5,6,7,8],"width":2,"height":1})");
  ASSERT_TRUE(rid.is_number_unsigned());
  const std::string by_rid = R"({"rid":)" + rid.dump() + "}";
  EXPECT_EQ(ok("plugin:image|size", by_rid), (Json{{"width", 2}, {"height", 1}}));
  EXPECT_EQ(ok("plugin:image|rgba", by_rid), Json::parse("[1,2,3,4,5,6,7,8]"));
  // One pixel needs 4 bytes and only 3 are given, so no image is made.
  EXPECT_TRUE(failure("plugin:image|new", R"({"rgba":[1,2,3],"width":1,"height":1})").starts_with("invalid icon: "));
  // Closing frees the id at once. A second close and any other use of it then fail with the same
  // text, which quotes the id.
  EXPECT_TRUE(ok("plugin:resources|close", by_rid).is_null());
  const std::string invalid = "The resource id " + rid.dump() + " is invalid.";
  EXPECT_EQ(failure("plugin:resources|close", by_rid), invalid);
  EXPECT_EQ(failure("plugin:image|size", by_rid), invalid);
}

TEST_F(CoreCommands, WindowQueries) {
  EXPECT_EQ(ok("plugin:window|get_all_windows"), Json::array({"main"}));
  // Without a label the query is about the calling window, "main"; an explicit label picks a
  // window, and an unknown one is an error, not false.
  EXPECT_EQ(ok("plugin:window|is_visible"), true);
  EXPECT_EQ(ok("plugin:window|is_visible", R"({"label":"main"})"), true);
  EXPECT_EQ(failure("plugin:window|is_visible", R"({"label":"nosuch"})"), "window not found");
  EXPECT_EQ(failure("plugin:window|title", R"({"label":"nosuch"})"), "window not found");
  auto size = ok("plugin:window|inner_size");
  EXPECT_TRUE(size.contains("width") && size.contains("height"));
  EXPECT_TRUE(ok("plugin:window|theme").is_string());
  EXPECT_TRUE(ok("plugin:window|available_monitors").is_array());
  EXPECT_TRUE(ok("plugin:window|internal_toggle_maximize").is_null());
  // x is present, so the error has to name y, the first key that is missing.
  EXPECT_EQ(failure("plugin:window|monitor_from_point", R"({"x":1})"),
            "invalid args `y` for command `monitor_from_point`: command monitor_from_point missing required key y");
  // Refused by the permission check, so the answer differs from the "not found" of a command that
  // is granted but does not exist.
  EXPECT_EQ(failure("plugin:window|start_dragging"), "Command plugin:window|start_dragging not allowed by ACL");
}

TEST_F(CoreCommands, WebviewQueries) {
  EXPECT_EQ(ok("plugin:webview|get_all_webviews"),
            Json::parse(R"([{"window_label":"main","label":"main"}])"));
  EXPECT_EQ(failure("plugin:webview|webview_size", R"({"label":"nosuch"})"), "webview not found");
}

TEST_F(CoreCommands, PathsUnderTheWindowsProfile) {
  // Windows path rules hold whatever system the test runs on. In the first row "." is dropped,
  // ".." cancels "b" and slashes turn into backslashes, so C:/a/./b/../c becomes C:\a\c. In the
  // last, ".." cancels "x", leaving C:\y. "/a" has no drive and so is not absolute.
  const std::tuple<const char*, const char*, Json> cases[] = {
      {"plugin:path|normalize", R"({"path":"C:/a/./b/../c"})", "C:\\a\\c"},
      {"plugin:path|join", R"({"paths":["C:\\a","b","c.txt"]})", "C:\\a\\b\\c.txt"},
      {"plugin:path|dirname", R"({"path":"C:\\a\\b.txt"})", "C:\\a"},
      {"plugin:path|extname", R"({"path":"C:\\a\\b.txt"})", "txt"},
      {"plugin:path|basename", R"({"path":"C:\\a\\b.txt","ext":".txt"})", "b"},
      {"plugin:path|is_absolute", R"({"path":"C:\\a"})", true},
      {"plugin:path|is_absolute", R"({"path":"/a"})", false},
      {"plugin:path|resolve", R"({"paths":["C:\\x","..","y"]})", "C:\\y"},
  };
  for (const auto& [command, body, expected] : cases) EXPECT_EQ(ok(command, body), expected) << body;
  // A drive root is the end of the chain: asking for its parent is an error, not the root again.
  EXPECT_EQ(failure("plugin:path|dirname", R"({"path":"C:\\"})"), "path does not have a parent");
  EXPECT_EQ(failure("plugin:path|extname", R"({"path":"C:\\a"})"), "path does not have an extension");
  EXPECT_TRUE(ok("plugin:path|resolve_directory", R"({"directory":21})").is_string());
  // Code 12 is the temporary folder. The extra path is joined to it with a backslash, on every
  // system.
  EXPECT_TRUE(ok("plugin:path|resolve_directory", R"({"directory":12,"path":"x"})").get<std::string>().ends_with("\\x"));
  // 99 lies outside the codes 1 to 23, so it is rejected as a bad argument before any folder is
  // looked up.
  EXPECT_TRUE(failure("plugin:path|resolve_directory", R"({"directory":99})")
                  .starts_with("invalid args `directory` for command `resolve_directory`: "));
  EXPECT_EQ(failure("plugin:path|normalize", R"({})"),
            "invalid args `path` for command `normalize`: command normalize missing required key path");
}

TEST_F(CoreCommands, PageScriptsCarryThePathConventionsAndDragRegions) {
  // Read from the backend directly, because these scripts belong to the web view's set-up and are
  // not the answer to a command.
  auto spec = shell.backend().webview_spec("main");
  ASSERT_TRUE(spec.has_value());
  std::string all;
  // Joined into one text, so the checks do not depend on which script holds which part.
  for (const auto& script : spec->init_scripts) all += script;
  // The raw string matches the script's source, where two backslashes in quotes stand for a single
  // one.
  EXPECT_NE(all.find(R"(sep: "\\")"), std::string::npos);
  EXPECT_NE(all.find(R"(delimiter: ";")"), std::string::npos);
  EXPECT_NE(all.find("data-shell-drag-region"), std::string::npos);
}

TEST_F(CoreCommands, MenuModel) {
  // The answer is a pair of resource id and menu id. The fields of an entry decide its kind:
  // "checked" makes a Check, "item" a Predefined entry, and text alone a MenuItem.
  auto made = ok("plugin:menu|new", R"({"kind":"Menu","options":{"id":"top","items":[{"id":"open","text":"Open"},{"item":"Separator"},{"id":"auto","checked":true,"text":"Auto"}]}})");
  ASSERT_TRUE(made.is_array() && made.size() == 2);
  EXPECT_EQ(made[1], "top");
  // A fragment without braces, so that each call below can add its own keys before closing the
  // object.
  const std::string menu = R"("rid":)" + made[0].dump() + R"(,"kind":"Menu")";
  auto items = ok("plugin:menu|items", "{" + menu + "}");
  ASSERT_EQ(items.size(), 3u);
  // Each listed item is a triple of resource id, item id and kind, in the order the items were
  // given.
  EXPECT_EQ(items[0][1], "open");
  EXPECT_EQ(items[0][2], "MenuItem");
  EXPECT_EQ(items[1][2], "Predefined");
  EXPECT_EQ(items[2][2], "Check");

  // The opening brace is included but not the closing one, which each call adds after its own
  // keys.
  const std::string open = R"({"rid":)" + items[0][0].dump() + R"(,"kind":"MenuItem")";
  EXPECT_EQ(ok("plugin:menu|text", open + "}"), "Open");
  EXPECT_TRUE(ok("plugin:menu|set_text", open + R"(,"text":"Open…"})").is_null());
  EXPECT_EQ(ok("plugin:menu|text", open + "}"), "Open…");
  EXPECT_TRUE(ok("plugin:menu|set_enabled", open + R"(,"enabled":false})").is_null());
  EXPECT_EQ(ok("plugin:menu|is_enabled", open + "}"), false);
  // No kind is given here: the calls on check items below get by with the resource id.
  const std::string check = R"({"rid":)" + items[2][0].dump();
  EXPECT_EQ(ok("plugin:menu|is_checked", check + "}"), true);
  EXPECT_TRUE(ok("plugin:menu|set_checked", check + R"(,"checked":false})").is_null());
  EXPECT_EQ(ok("plugin:menu|is_checked", check + "}"), false);
  // The wrong kind for a resource id is an invalid id.
  EXPECT_EQ(failure("plugin:menu|text", R"({"rid":)" + items[0][0].dump() + R"(,"kind":"Check"})"),
            "The resource id " + items[0][0].dump() + " is invalid.");

  // Looking an item up by its id must return the existing resource id, not register the item a
  // second time.
  EXPECT_EQ(ok("plugin:menu|get", "{" + menu + R"(,"id":"auto"})")[0], items[2][0]);
  EXPECT_TRUE(ok("plugin:menu|get", "{" + menu + R"(,"id":"none"})").is_null());
  // Position 1 is the separator, counted from 0. It leaves the menu, but its triple stays valid,
  // as it is put back with it below.
  EXPECT_EQ(ok("plugin:menu|remove_at", "{" + menu + R"(,"position":1})"), items[1]);
  // A position past the end gives null, not an error.
  EXPECT_TRUE(ok("plugin:menu|remove_at", "{" + menu + R"(,"position":9})").is_null());
  // The item returns at the front, ahead of "open", so the next call finds it at index 0.
  EXPECT_TRUE(ok("plugin:menu|prepend", "{" + menu + R"(,"items":[)" + items[1].dump() + "]}").is_null());
  EXPECT_EQ(ok("plugin:menu|items", "{" + menu + "}")[0], items[1]);
  EXPECT_TRUE(ok("plugin:menu|remove", "{" + menu + R"(,"item":)" + items[1].dump() + "}").is_null());
  // The menu is offered to itself as an item, which has to be refused.
  EXPECT_TRUE(failure("plugin:menu|append", "{" + menu + R"(,"items":[)" + made[0].dump() + R"(,"Menu"]})")
                  .starts_with("menu error: "));

  // Setting the application menu returns the one it replaces. The first call finds none and gives
  // null; the second, with the default menu, gives back the pair of the first, so the order of the
  // two calls matters.
  EXPECT_TRUE(ok("plugin:menu|set_as_app_menu", R"({"rid":)" + made[0].dump() + "}").is_null());
  auto fallback = ok("plugin:menu|create_default");
  EXPECT_EQ(ok("plugin:menu|set_as_app_menu", R"({"rid":)" + fallback[0].dump() + "}"), made);
  EXPECT_EQ(failure("plugin:menu|set_as_window_menu", R"({"rid":)" + made[0].dump() + R"(,"window":"x"})"),
            "window not found");
  EXPECT_TRUE(ok("plugin:menu|popup", "{" + menu + "}").is_null());
}

}  // namespace
}  // namespace velquor::test_support
