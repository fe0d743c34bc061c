/*
 * Checks pieces of the Win32 backend one by one: the mapping of web addresses to schemes, the
 * wrapping of document scripts, the search for the browser runtime, and the order in which the
 * message loop runs its tasks. The runtime search depends on an environment variable shared by the
 * whole process, so the tests using it set or clear it first, and the fixture clears it again
 * afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/win32/message_loop.h"
#include "platform/win32/native_webview.h"
#include "platform/win32/web_resource.h"
#include "platform/win32/webview2_runtime.h"

namespace velquor::platform::win32 {
namespace {
namespace fs = std::filesystem;

TEST(SchemeRoutes, AddressesInTheSchemesOwnForm) {
  // Empty handlers are enough, as only the rewritten address is compared.
  std::map<std::string, SchemeHandler> schemes{{"ipc", {}}, {"shell", {}}};
  // A route needs plain http and a host that is exactly the scheme's name plus ".localhost". A
  // missing path becomes "/", even before a query, and percent escapes pass through unchanged.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"http://ipc.localhost/plugin%3Aupdater%7Ccheck", "ipc://localhost/plugin%3Aupdater%7Ccheck"},
      {"http://shell.localhost/", "shell://localhost/"},
      {"http://shell.localhost", "shell://localhost/"},
      {"http://shell.localhost/index.html?x=1#top", "shell://localhost/index.html?x=1#top"},
      {"http://shell.localhost?x", "shell://localhost/?x"},
      {"http://other.localhost/", std::nullopt},
      {"http://localhost/", std::nullopt},
      {"http://ipc.localhost.evil.example/", std::nullopt},
      {"https://ipc.localhost/x", std::nullopt},
      {"http://evil.example/http://ipc.localhost/", std::nullopt},
  };
  for (const auto& [url, expected] : cases) {
    auto route = route_address(url, schemes);
    EXPECT_EQ(route ? std::optional(route->second) : std::nullopt, expected) << url;
  }
  EXPECT_EQ(resource_filter("ipc"), L"http://ipc.localhost/*");
}

TEST(DocumentScripts, RunInTheTopDocumentOnly) {
  // The script sits on lines of its own, so one ending in a "//" comment cannot swallow the
  // closing brace.
  EXPECT_EQ(top_document_only("f()"), "if (window === window.top) {\nf()\n}\n");
}

class RuntimeFolder : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs going on at the same time out of each other's folder.
    folder = fs::temp_directory_path() / ("velquor-runtime-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
    std::error_code ignored;
    // The error_code overload does not throw when a file cannot be removed.
    fs::remove_all(folder, ignored);
  }
  fs::path folder;
};

// A folder named by the variable is the only runtime looked at, as with the SDK's loader.
TEST_F(RuntimeFolder, NamedFolderIsUsedWhenItHoldsTheEngine) {
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", folder.c_str());
  // The folder exists but is empty: naming it in the variable is not enough without the engine
  // file.
  EXPECT_FALSE(find_runtime().has_value());
  fs::create_directories(folder / "EBWebView" / "x64");
  std::ofstream(folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll") << "MZ";
  auto runtime = find_runtime();
  ASSERT_TRUE(runtime.has_value());
  EXPECT_TRUE(runtime->fixed_folder);
  EXPECT_EQ(fs::path(runtime->engine_dll), folder / "EBWebView" / "x64" / "EmbeddedBrowserWebView.dll");
  // Not a loadable engine: creating the environment fails at once, without a callback.
  bool called = false;
  EXPECT_TRUE(FAILED(create_environment(*runtime, folder.wstring(), L"", [&](HRESULT, ICoreWebView2Environment*) {
    called = true;
  })));
  EXPECT_FALSE(called);
}

// Wine has no WebView2 runtime installed.
TEST(Runtime, NoneInstalledHere) {
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", nullptr);
  EXPECT_FALSE(find_runtime().has_value());
}

TEST(Loop, TasksRunInOrderAndStopGivesTheStatus) {
  MessageLoop loop;
  std::vector<int> order;
  ASSERT_TRUE(loop.post([&] { order.push_back(2); }));
  // Joining before the next post fixes the order: 3 is queued after 2 and ahead of the task below.
  std::thread other([&] { loop.post([&] { order.push_back(3); }); });
  other.join();
  ASSERT_TRUE(loop.post([&] {
    // Held back while the engine is waited for, then run in order.
    loop.post([&] { order.push_back(5); });
    loop.post([&] { order.push_back(6); });
    // The join makes sure task 7 is queued before the wait starts. That task also stops the loop,
    // so the status 9 comes after the held tasks have run.
    std::thread([&] { loop.post([&] { order.push_back(7); loop.stop(9); }); }).join();
    PostMessageW(nullptr, WM_NULL, 0, 0);
    int polls = 0;  // three task messages and the null message pass while waiting
    // The condition turns true on its fifth call. Tasks 5 to 7 are already posted by then, yet 4
    // must be recorded first.
    EXPECT_TRUE(loop.wait_until([&] { return ++polls > 4; }));
    order.push_back(4);
  }));
  EXPECT_EQ(loop.run([&] { order.push_back(1); }), 9);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  // Once run has returned, the loop takes no more tasks and post reports that.
  EXPECT_FALSE(loop.post([] {}));
}

TEST(Loop, QuitMessageEndsWithStatusZero) {
  MessageLoop loop;
  // The quit message's own code, 4, is not passed on; the status comes from stop, as with 9 above.
  EXPECT_EQ(loop.run([] { PostQuitMessage(4); }), 0);
  EXPECT_FALSE(loop.post([] {}));
}

}  // namespace
}  // namespace velquor::platform::win32
