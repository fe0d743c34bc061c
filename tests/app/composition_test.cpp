// The program's composition on the headless backend: what happens around the main window's
// creation (announcements, page loads, a missing web-view runtime) and how the program ends.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/composition.h"
#include "base/base64.h"
#include "base/mutex.h"
#include "bridge/events.h"
#include "os/process.h"
#include "support/shell_app.h"
#include "support/silent_server.h"

namespace velquor::test_support {
namespace {

using namespace std::chrono_literals;

// Things heard by a module, in order, from any thread.
struct Heard {
  Mutex mutex;
  CondVar changed;
  std::vector<std::string> lines GUARDED_BY(mutex);

  void add(std::string line) {
    {
      MutexLock lock(mutex);
      lines.push_back(std::move(line));
    }
    changed.notify_all();
  }
  // The lines once there are count of them (or what came within a few seconds).
  std::vector<std::string> wait(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    MutexLock lock(mutex);
    while (lines.size() < count && changed.wait_until(mutex, deadline)) {
    }
    return lines;
  }
};

TEST(Composition, WindowAndWebviewCreatedAreAnnouncedOnceEach) {
  auto heard = std::make_shared<Heard>();
  runtime::Module witness;
  witness.name = "witness";
  // The lambdas share ownership of heard, so a late event still finds it alive even if the test
  // body has already left its scope.
  witness.setup = [heard](const runtime::AppHandle& app, const Json&) -> Result<void, std::string> {
    for (const char* event : {"shell://window-created", "shell://webview-created"}) {
      bridge::EventRegistry::of(app)->listen_shell(
          event, bridge::EventTarget::any(),
          [heard](std::string_view name, const std::string& payload) { heard->add(std::string(name) + " " + payload); });
    }
    return {};
  };
  ShellAppSettings settings;
  settings.extra_modules.push_back(std::move(witness));
  ShellApp shell(std::move(settings));
  ASSERT_TRUE(shell.started()) << shell.error();
  // Comparing whole vectors checks the order too, window before web view. A repeated announcement
  // fails the test if it has arrived by the time the wait returns.
  EXPECT_EQ(heard->wait(2), (std::vector<std::string>{R"(shell://window-created {"label":"main"})",
                                                      R"(shell://webview-created {"label":"main"})"}));
}

TEST(Composition, PageLoadsReachEveryModulesHook) {
  auto heard = std::make_shared<Heard>();
  ShellAppSettings settings;
  for (const char* name : {"first", "second"}) {
    runtime::Module module;
    module.name = name;
    // name is copied as a pointer, which stays valid after the loop because it points to a string
    // literal.
    module.on_page_load = [heard, name](const runtime::AppHandle&, const runtime::WebviewRef& webview,
                                        const runtime::PageLoad& load) {
      const bool started = load.phase == runtime::PageLoad::Phase::started;
      heard->add(std::string(name) + " " + webview.window_label + "/" + webview.label + " " +
                 (started ? "started " : "finished ") + load.url);
    };
    settings.extra_modules.push_back(std::move(module));
  }
  ShellApp shell(std::move(settings));
  ASSERT_TRUE(shell.started()) << shell.error();
  shell.backend().load_page("main", "http://shell.localhost/reports");
  // Two modules times two phases make four lines. Both modules must hear "started" before either
  // hears "finished", each time in the order they were added.
  EXPECT_EQ(heard->wait(4), (std::vector<std::string>{
                                "first main/main started http://shell.localhost/reports",
                                "second main/main started http://shell.localhost/reports",
                                "first main/main finished http://shell.localhost/reports",
                                "second main/main finished http://shell.localhost/reports",
                            }));
}

// The run has one invoke key: the composition hands it to the bridge of every web view it makes,
// so each web view's transport script carries it and each web view's handlers answer a request
// that carries it, and drop one that carries another.
TEST(Composition, EveryWebviewTakesTheRunsOneKey) {
  auto backend = std::make_unique<platform::HeadlessBackend>(platform::PlatformProfile::for_windows());
  auto& headless = *backend;
  auto context = context::make_context();
  auto second = context.config.windows.at(0);
  second.label = "second";
  context.config.windows.push_back(std::move(second));
  const std::string key = app::draw_invoke_key();
  auto application = runtime::App::build({}, app::make_parts(std::move(backend), std::move(context), key));
  ASSERT_TRUE(application.has_value()) << application.error();
  std::thread loop([&] { application->run(); });
  ASSERT_TRUE(headless.wait_until_ready());

  for (const char* label : {"main", "second"}) {
    SCOPED_TRACE(label);
    headless.set_page_url(label, shell_page);
    const auto spec = headless.webview_spec(label);
    ASSERT_TRUE(spec.has_value());
    EXPECT_TRUE(std::ranges::any_of(spec->init_scripts, [&](const std::string& script) {
      return script.find('"' + key + '"') != std::string::npos;
    }));
    for (const std::string& sent : {key, app::draw_invoke_key()}) {
      platform::HeaderList headers{{"Content-Type", "application/json"}, {"Shell-Callback", "11"},
                                   {"Shell-Error", "22"},                {"Shell-Invoke-Key", sent},
                                   {"Origin", shell_page}};
      auto answer = headless.send_scheme_request(
          label, "ipc", {"POST", headless.profile().ipc_base + "plugin%3Aapp%7Cversion", std::move(headers), "{}"});
      ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
      // A request whose key is not the run's is dropped unanswered: its promise is broken.
      bool answered = true;
      try {
        (void)answer.get();
      } catch (const std::future_error&) {
        answered = false;
      }
      EXPECT_EQ(answered, sent == key);
    }
  }
  application->handle().request_exit(0);
  loop.join();
}

// The headless backend, saying on standard error each time it shows the missing-runtime dialog.
class WithoutRuntime : public platform::HeadlessBackend {
 public:
  // The runtime is switched off in the constructor, so it is already missing when the application
  // is built on this backend.
  WithoutRuntime() : HeadlessBackend(platform::PlatformProfile::for_windows()) { set_runtime_available(false); }
  void show_missing_runtime_dialog() override {
    HeadlessBackend::show_missing_runtime_dialog();
    // Standard error is the stream that EXPECT_EXIT compares with its pattern, so one line per
    // call makes the number of dialogs countable from outside the child process.
    std::fputs("missing-runtime dialog\n", stderr);
    std::fflush(stderr);
  }
};

// main() on a given backend.
[[noreturn]] void run_program(std::unique_ptr<platform::Backend> backend) {
  auto key = app::draw_invoke_key();
  auto builder = app::make_builder(backend->profile());
  auto application = runtime::App::build(std::move(builder),
                                         app::make_parts(std::move(backend), context::make_context(), std::move(key)));
  if (!application) runtime::fatal(application.error());
  const int status = application->run();
  std::fflush(nullptr);
  os::exit_now(status);
}

// The anchors at both ends make the pattern cover the child's whole standard error. A second
// dialog line, or any other output, would therefore fail the test even with status 101.
TEST(Composition, MissingRuntimeShowsTheDialogOnceThenEndsWith101) {
  // This style runs the test binary again for the child instead of going on in a plain fork, where
  // only the forking thread would exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(run_program(std::make_unique<WithoutRuntime>()), ::testing::ExitedWithCode(101),
              "^missing-runtime dialog\n"
              "Failed to setup app: Could not find the webview runtime, make sure it is installed\n$");
}

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, not
// an error.
std::string fixture(const char* name) {
  std::ifstream in(std::string(VELQUOR_SOURCE_DIR) + "/tests/updater/data/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The update check waits inside its TLS handshake on a server that never says a word; the user
// closes the window meanwhile. The program ends as main() ends it, with the loop's status.
[[noreturn]] void close_while_the_handshake_waits() {
  SilentServer server;
  ShellAppSettings settings;
  settings.updater_config = {{"endpoints", {"https://127.0.0.1:" + std::to_string(server.port()) + "/check"}},
                             {"pubkey", base::base64_encode(fixture("key.pub"))}};
  ShellApp shell(std::move(settings));
  if (!shell.started()) os::exit_now(90);
  auto pending = shell.send("plugin:updater|check");
  if (!server.connected_within(30s)) os::exit_now(91);
  std::this_thread::sleep_for(200ms);
  shell.backend().send_window_event({platform::WindowEventKind::close_requested, "main"});
  const int status = shell.join();
  std::fflush(nullptr);
  os::exit_now(pending.wait_for(0s) == std::future_status::ready ? 92 : status);
}

TEST(Composition, ClosingWhileTheUpdateServerNeverAnswersEndsWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(close_while_the_handshake_waits(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velquor::test_support
