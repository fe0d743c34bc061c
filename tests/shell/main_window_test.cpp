/*
 * Checks how a configured window record becomes what the platform layer receives: a window spec,
 * browser arguments, a page origin, a data folder and a web view spec. The early tests compare
 * plain results against literals. Those on the DataFolder fixture work around a temporary root
 * that is cleared before and after the test. The last test joins the pieces: it builds a web view
 * spec from the record, then calls the scheme handler and the new-window callback stored inside
 * it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "context/context.h"
#include "os/folders.h"
#include "shell/main_window.h"

namespace velquor::shell {
namespace fs = std::filesystem;
namespace {

// The context is a function-local static, built on the first call and kept until the program ends,
// so the returned reference stays valid across tests. front() needs the configuration to hold at
// least one window.
const context::WindowConfig& main_record() {
  static const context::Context built = context::make_context();
  return built.config.windows.front();
}

TEST(MainWindow, WindowSpecFromTheRecord) {
  const auto spec = window_spec(main_record(), std::nullopt);
  EXPECT_EQ(spec.label, "main");
  EXPECT_EQ(spec.title, "فلكور - إدارة المبيعات والمخزون");
  EXPECT_EQ(spec.width, 1366);
  EXPECT_EQ(spec.height, 768);
  EXPECT_EQ(spec.min_width, 1024);
  EXPECT_EQ(spec.min_height, 640);
  EXPECT_FALSE(spec.max_width || spec.max_height || spec.x || spec.y);
  EXPECT_TRUE(spec.center && spec.maximized && spec.visible && spec.focus && spec.decorations);
  EXPECT_TRUE(spec.resizable && spec.maximizable && spec.minimizable && spec.closable && spec.shadow);
  EXPECT_FALSE(spec.fullscreen || spec.always_on_top || spec.always_on_bottom || spec.skip_taskbar);
  EXPECT_FALSE(spec.content_protected || spec.transparent || spec.icon);

  // One pixel of four bytes, so the data length agrees with the 1 by 1 size. The explicit length 4
  // fixes how many bytes the string takes from the literal.
  context::Icon icon{1, 1, std::string("\x01\x02\x03\x04", 4)};
  const auto with_icon = window_spec(main_record(), icon);
  ASSERT_TRUE(with_icon.icon.has_value());
  EXPECT_EQ(with_icon.icon->first, (platform::PhysicalSize{1, 1}));
  EXPECT_EQ(with_icon.icon->second, icon.rgba);
}

TEST(MainWindow, BrowserArguments) {
  // auto drops the reference and the const, so this is a copy. The edits below therefore never
  // reach the record shared with the other tests.
  auto record = main_record();
  EXPECT_EQ(browser_arguments(record),
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
            " --autoplay-policy=no-user-gesture-required");
  // Each suffix is what the proxy adds to the default arguments. An http proxy without a port gets
  // 80 written out, while an ftp address or text that is no URL adds nothing, not even an empty
  // switch.
  const std::pair<const char*, const char*> proxies[] = {
      {"http://proxy.example:3128", " --proxy-server=http://proxy.example:3128"},
      {"http://proxy.example", " --proxy-server=http://proxy.example:80"},
      {"socks5://127.0.0.1:9050", " --proxy-server=socks5://127.0.0.1:9050"},
      {"ftp://proxy.example:21", ""},
      {"not a url", ""},
  };
  for (const auto& [proxy, suffix] : proxies) {
    record.proxy_url = proxy;
    EXPECT_EQ(browser_arguments(record),
              std::string("--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection"
                          " --autoplay-policy=no-user-gesture-required") + suffix)
        << proxy;
  }
  record.proxy_url.reset();
  // Custom arguments take the place of the --disable-features default, but the autoplay switch is
  // still appended. The proxy is cleared first so that its suffix cannot appear in the expected
  // string.
  record.additional_browser_args = "--lang=ar";
  EXPECT_EQ(browser_arguments(record), "--lang=ar --autoplay-policy=no-user-gesture-required");
}

TEST(MainWindow, WindowOrigin) {
  // An origin keeps scheme, host and port only. A scheme's default port is dropped (443 for https,
  // 80 for http), 47321 stays, and the host is lowered. The custom scheme and the unparsable text
  // both give the literal string "null".
  const std::pair<const char*, const char*> cases[] = {
      {"https://velquor.example/dashboard", "https://velquor.example"},
      {"https://velquor.example:443/dashboard", "https://velquor.example"},
      {"https://127.0.0.1:47321/dashboard?x=1", "https://127.0.0.1:47321"},
      {"http://shell.localhost:80/", "http://shell.localhost"},
      {"http://Velquor.Example:8080", "http://velquor.example:8080"},
      {"shell://localhost/index.html", "null"},
      {"not a url", "null"},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(window_origin(url), origin) << url;
}

class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the path, so tests of this fixture do not share a folder. What a
    // previous run left at the same path is removed before the test starts.
    root_ = fs::temp_directory_path() /
            ("velquor-shell-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override {
    // The error_code overload keeps a failed clean-up from throwing out of the fixture and failing
    // a test whose checks passed.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  fs::path root_;
};

TEST_F(DataFolder, CreatedWithMissingParents) {
  auto folder = prepare_data_folder(root_ / "deep" / "local", "com.velquor.desktop");
  ASSERT_TRUE(folder.has_value()) << folder.error();
  EXPECT_EQ(*folder, root_ / "deep" / "local" / "com.velquor.desktop");
  EXPECT_TRUE(fs::is_directory(*folder));
  // A second call on the finished folder must succeed too, since an existing folder is the normal
  // case at every start after the first.
  EXPECT_TRUE(prepare_data_folder(root_ / "deep" / "local", "com.velquor.desktop").has_value());
#ifndef _WIN32
  // Windows keeps the folder private through the access list it inherits from local app data;
  // elsewhere the folder's own mode does, and one an earlier version left open is closed.
  EXPECT_EQ(fs::status(*folder).permissions(), fs::perms::owner_all);
  // This sets the mode to 0777 on a folder that already exists, so the next call must bring it
  // back to 0700 and not merely set the mode at creation.
  fs::permissions(*folder, fs::perms::all);
  EXPECT_TRUE(prepare_data_folder(root_ / "deep" / "local", "com.velquor.desktop").has_value());
  EXPECT_EQ(fs::status(*folder).permissions(), fs::perms::owner_all);
#endif
}

TEST_F(DataFolder, FailureGivesTheInputOutputError) {
  fs::create_directories(root_);
  // The temporary stream closes at the end of this statement, leaving a regular file where the
  // base directory is expected. No folder can be made beneath it, hence not_a_directory below.
  std::ofstream(root_ / "file") << "x";
  auto folder = prepare_data_folder(root_ / "file", "com.velquor.desktop");
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error(), std::make_error_code(std::errc::not_a_directory).message());
}

TEST_F(DataFolder, IdentifierMustBeOneFolderName) {
  for (const char* identifier : {"", ".", "..", "../escape", "a/b", "a\\b", "c:evil"}) {
    auto folder = prepare_data_folder(root_, identifier);
    EXPECT_FALSE(folder.has_value()) << identifier;
  }
  // Joined to root_, "../escape" would land beside it. Checking that place shows the identifier
  // was refused without a folder being created there.
  EXPECT_FALSE(fs::exists(root_.parent_path() / "escape"));
}

TEST_F(DataFolder, WebviewSpecUnderLocalAppData) {
#ifdef _WIN32
  // FOLDERID_LocalAppData: no variable moves it.
  const fs::path local = os::local_app_data_dir().value();
#else
  ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
  const fs::path local = root_;
#endif
  // XDG_DATA_HOME is needed only during this call. It is unset before the first ASSERT, which
  // would otherwise leave the test early with the variable still pointing at the temporary root.
  auto spec = webview_spec(main_record(), "com.velquor.desktop", context::AssetTable::embedded());
#ifndef _WIN32
  ::unsetenv("XDG_DATA_HOME");
#endif
  ASSERT_TRUE(spec.has_value()) << spec.error();
  EXPECT_EQ(spec->label, "main");
  EXPECT_EQ(spec->url, main_record().url);
  EXPECT_EQ(spec->user_agent, *main_record().user_agent);
  EXPECT_EQ(spec->data_folder, (local / "com.velquor.desktop").string());
  EXPECT_TRUE(fs::is_directory(spec->data_folder));
  EXPECT_TRUE(spec->autoplay_without_gesture);
  EXPECT_FALSE(spec->devtools);
  EXPECT_FALSE(spec->zoom_hotkeys);
  EXPECT_TRUE(spec->drag_drop);
  ASSERT_EQ(spec->schemes.count("shell"), 1u);

  platform::SchemeResponse response;
  // The response is read right after this call, so the handler has to run its callback before it
  // returns; a later answer would leave the response at its defaults.
  spec->schemes.at("shell")(platform::SchemeRequest{"GET", "shell://localhost/", {}, {}},
                            [&](platform::SchemeResponse r) { response = std::move(r); });
  EXPECT_EQ(response.status, 200);
  // The check reads the first header, so it depends on the handler's header order as well as on
  // the value.
  EXPECT_EQ(response.headers.front().second, window_origin(main_record().url));

  // A page's window.open gets the shell's answer: a web address the user asked for goes to the
  // system's browser, nothing else opens (new_window_test.cpp holds the whole table).
  ASSERT_TRUE(spec->on_new_window);
  EXPECT_EQ(spec->on_new_window("https://127.0.0.1:47321/report", true), platform::NewWindowAnswer::open_in_system_browser);
  for (const char* url : {"https://127.0.0.1:47321/report", "http://shell.localhost/", "javascript:alert(1)",
                          "file:///C:/Windows/win.ini", "about:blank", ""}) {
    EXPECT_EQ(spec->on_new_window(url, false), platform::NewWindowAnswer::refuse) << url;
    // With the user flag set, the report address is the one entry that opens, as checked above, so
    // it is skipped here. string_view compares the text, where two const char* would compare
    // pointers.
    if (std::string_view(url) != "https://127.0.0.1:47321/report") {
      EXPECT_EQ(spec->on_new_window(url, true), platform::NewWindowAnswer::refuse) << url;
    }
  }
}

}  // namespace
}  // namespace velquor::shell
