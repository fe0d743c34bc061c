/*
 * Takes the application from module registration to the end of the process on a headless backend.
 * Most tests fill a Builder, hand it to build_test_app and look at the build error, the running
 * application or the status that run returns. Set-up hooks are where the tests act on the
 * application: they request an exit or a restart, post work, send a window event or fail. Endings
 * that would take the test program down run in death-test children, judged by exit status and
 * stderr. The restart test also relies on main having captured the arguments before GoogleTest
 * sees them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "os/arguments_store.h"
#include "os/process.h"
#include "runtime/context_thread.h"
#include "runtime_test_app.h"
#include "support/environment_shim.h"

namespace velquor::runtime {
namespace {

using testing::build_test_app;

// Sets the name and page script and leaves the other fields at their defaults; a test that needs a
// set-up function assigns it afterwards.
Module named(std::string name, std::string script = {}) {
  Module module;
  module.name = std::move(name);
  module.page_script = std::move(script);
  return module;
}

TEST(ModuleRegistration, SameNameReplacesAndMovesToTheEnd) {
  Builder builder;
  builder.register_module(named("updater", "first"));
  builder.register_module(named("process"));
  builder.register_module(named("updater", "second"));
  // Three registrations leave two entries: the second "updater" removes the first and goes to the
  // back, so "process" moves up to index 0.
  ASSERT_EQ(builder.modules.size(), 2u);
  EXPECT_EQ(builder.modules[0].name, "process");
  EXPECT_EQ(builder.modules[1].name, "updater");
  EXPECT_EQ(builder.modules[1].page_script, "second");
}

TEST(ModuleRegistration, ReservedNamesFailTheBuild) {
  for (const char* name : {"core", "shell"}) {
    Builder builder;
    builder.register_module(named(name));
    // Registration itself reports nothing. A reserved name surfaces here as a build error, with
    // the same text for both names.
    auto built = build_test_app(std::move(builder));
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), "valid plugin");
  }
}

TEST(ModuleRegistration, BuiltInsComeFirstThenChannelThenProgramModules) {
  Builder builder;
  builder.register_module(named("updater"));
  builder.register_module(named("process"));
  // The parts are put together by hand because build_test_app leaves builtin_modules empty, and
  // the order of the three groups is the point here.
  auto backend = std::make_unique<platform::HeadlessBackend>(platform::PlatformProfile::for_windows());
  AppParts parts;
  parts.backend = std::move(backend);
  parts.context = testing::test_context();
  for (const char* name : {"path", "event", "window"}) parts.builtin_modules.push_back(named(name));
  parts.channel_module = named("__SHELL_CHANNEL__");
  auto app = App::build(std::move(builder), std::move(parts));
  ASSERT_TRUE(app);
  EXPECT_EQ(app->handle().modules().names(),
            (std::vector<std::string>{"path", "event", "window", "__SHELL_CHANNEL__", "updater", "process"}));
}

TEST(ModuleRegistration, FailingSetUpEndsTheBuildWithItsError) {
  Builder builder;
  Module failing = named("updater");
  failing.setup = [](const AppHandle&, const Json& config) -> Result<void, std::string> {
    // The test context holds no configuration for this module, so its set-up receives a JSON null.
    EXPECT_TRUE(config.is_null());
    return make_unexpected(std::string("missing field `pubkey`"));
  };
  builder.register_module(std::move(failing));
  auto built = build_test_app(std::move(builder));
  ASSERT_FALSE(built);
  // The build puts its own prefix in front of the text the module returned.
  EXPECT_EQ(built.error(), "error while running Velquor: missing field `pubkey`");
}

TEST(SetUpHook, RunsOnceAfterTheMainWindowExists) {
  std::atomic<int> runs = 0;
  std::atomic<bool> window_existed = false;
  Builder builder;
  builder.set_setup([&](const AppHandle& app) -> Result<void, std::string> {
    ++runs;
    // Compares the whole list, so the flag stays false both when the window is not there yet and
    // when there is a second one.
    window_existed = app.backend().window_labels() == std::vector<std::string>{"main"};
    // Gives the loop a reason to end; the status 0 is what run returns below.
    app.request_exit(0);
    return {};
  });
  auto test = build_test_app(std::move(builder));
  ASSERT_TRUE(test);
  EXPECT_EQ(test->app->run(), 0);
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(window_existed);
}

TEST(Lifetime, TheApplicationIsDestroyedOnceItsLoopHasEndedAndItIsLetGo) {
  // What the application owns (managed state here) must go with it: nothing the backend keeps after
  // its loop may hold the application.
  struct Sentinel {};
  // A weak pointer watches the sentinel without keeping it alive, so it expires when the last
  // owner lets go.
  std::weak_ptr<Sentinel> watched;
  Builder builder;
  builder.set_setup([&](const AppHandle& app) -> Result<void, std::string> {
    auto sentinel = std::make_shared<Sentinel>();
    watched = sentinel;
    // Moved rather than copied, so the hook keeps no share and the application's managed state is
    // the owner.
    app.manage(std::move(sentinel));
    app.request_exit(0);
    return {};
  });
  auto test = build_test_app(std::move(builder));
  ASSERT_TRUE(test);
  EXPECT_EQ(test->app->run(), 0);
  // The end of the loop alone must not release managed state; that happens when the application
  // object goes.
  EXPECT_FALSE(watched.expired());
  test->app.reset();
  EXPECT_TRUE(watched.expired());
}

TEST(ScriptOrder, ScriptsHandedOverOnTheLoopKeepTheirPlaceAfterPostedWork) {
  // On the loop thread a script goes to the engine at once only while no posted task waits;
  // otherwise it would overtake the script another thread handed over before it.
  Builder builder;
  // Stays null until the build has returned. The posted task reads it through a reference, which
  // works because it is assigned before run is called.
  platform::HeadlessBackend* backend = nullptr;
  std::vector<std::string> seen_at_once;
  builder.set_setup([&](const AppHandle& app) -> Result<void, std::string> {
    // Joining fixes the order: the worker has handed its script over before the next call is made,
    // so a later script that overtakes it shows up as a wrong sequence.
    std::thread([app] { (void)app.evaluate_script("main", "from a worker"); }).join();
    (void)app.evaluate_script("main", "from the loop, after it");
    // The task runs after the hook has returned, so it takes its own copy of the handle. The
    // test's locals are captured by reference and live until run is done.
    app.post([&, app] {
      (void)app.evaluate_script("main", "from the loop, nothing waiting");
      // A snapshot inside the same task: the third script is in it only if it reached the engine
      // during the call above, not on a later turn of the loop.
      seen_at_once = backend->scripts("main");
      app.request_exit(0);
    });
    return {};
  });
  auto test = build_test_app(std::move(builder));
  ASSERT_TRUE(test);
  backend = test->backend;
  EXPECT_EQ(test->app->run(), 0);
  const std::vector<std::string> expected{"from a worker", "from the loop, after it", "from the loop, nothing waiting"};
  EXPECT_EQ(test->backend->scripts("main"), expected);
  EXPECT_EQ(seen_at_once, expected);
}

TEST(ResourceTables, TheCleanUpBeforeExitEmptiesEveryTable) {
  auto test = build_test_app(Builder{});
  ASSERT_TRUE(test);
  auto app = test->app->handle();
  struct Thing : Resource {};
  app.resources().add(std::make_shared<Thing>());
  auto rid = app.webview_resources("main")->add(std::make_shared<Thing>());
  EXPECT_TRUE(app.webview_resources("main")->get<Thing>(rid));
  // The id was issued by the webview's table. Looking it up under the same label in the window's
  // table fails, which shows that the two are separate.
  EXPECT_EQ(app.window_resources("main")->get<Thing>(rid).error().text,
            "The resource id " + std::to_string(rid) + " is invalid.");
  // Called directly instead of through run, so the application is still there for its tables to be
  // inspected.
  app.pre_exit_cleanup();
  EXPECT_EQ(app.resources().size(), 0u);
  EXPECT_EQ(app.webview_resources("main")->size(), 0u);
}

// Each way the process can end, run in a child process.
struct ExitCase {
  const char* name;
  std::function<Result<void, std::string>(const AppHandle&)> setup;
  int status;
  // A regular expression searched for in the child's stderr; an empty one accepts any output.
  const char* stderr_pattern;
};

// Meant for the statement of a death test, since it ends the calling process: with the loop's
// status, or through fatal if the build fails.
[[noreturn]] void run_to_end(std::function<Result<void, std::string>(const AppHandle&)> setup) {
  Builder builder;
  builder.set_setup(std::move(setup));
  auto test = build_test_app(std::move(builder));
  if (!test) fatal(test.error());
  // std::exit does not unwind the stack, so the application in test is not destroyed first.
  std::exit(test->app->run());
}

TEST(ExitPaths, EachEndsWithItsStatus) {
  // This style starts the test program anew for the child and runs the test body again up to the
  // death test, rather than carrying on from a fork, which is unreliable once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ExitCase cases[] = {
      {"close of the last window",
       [](const AppHandle& app) -> Result<void, std::string> {
         // The cast holds because build_test_app creates a HeadlessBackend.
         auto& backend = static_cast<platform::HeadlessBackend&>(app.backend());
         // No exit is requested here: closing the one window has to end the loop by itself, with
         // status 0.
         backend.send_window_event({platform::WindowEventKind::close_requested, "main"});
         return {};
       },
       0, ""},
      {"exit request with a status",
       [](const AppHandle& app) -> Result<void, std::string> {
         app.request_exit(3);
         return {};
       },
       3, ""},
      {"failing set-up hook",
       [](const AppHandle&) -> Result<void, std::string> { return make_unexpected(std::string("boom")); },
       101, "^Failed to setup app: boom\n$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(run_to_end(c.setup), ::testing::ExitedWithCode(c.status), c.stderr_pattern);
  }
}

TEST(ExitPaths, FatalContextEndsWith101AndItsLine) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is anchored at both ends, so the exception's own text, "bad version", must not
  // appear in the output.
  EXPECT_EXIT(build_context([]() -> context::Context { throw std::runtime_error("bad version"); }),
              ::testing::ExitedWithCode(101), "^the generated Shell `Context` panicked during creation\n$");
}

TEST(ContextThread, BuildsOnItsOwnNamedThread) {
  // Written on the building thread and read after build_context has returned the finished context,
  // so the two accesses do not overlap.
  std::thread::id builder_thread;
  auto context = build_context([&] {
    builder_thread = std::this_thread::get_id();
    return testing::test_context();
  });
  EXPECT_NE(builder_thread, std::this_thread::get_id());
  EXPECT_EQ(context.config.windows.size(), 1u);
}

// A restart starts the executable again with the same arguments, then ends with 0. The new copy
// is this test program: started with the marker variable set, it only records its arguments.
TEST(ExitPaths, RestartRelaunchesWithTheSameArguments) {
  // The relaunched copy inherits this variable from the process that set it. An ordinary run does
  // not have it and goes on to the test proper.
  if (const char* marker = std::getenv("VELQUOR_RELAUNCH_MARKER")) {
    // Written aside and renamed, so the waiting test never reads a half-written or open file.
    std::string partial = std::string(marker) + ".part";
    {
      // The enclosing block closes the stream before the rename.
      std::ofstream out(partial);
      for (const auto& arg : os::arguments()) out << arg << '\n';
    }
    std::filesystem::rename(partial, marker);
    return;
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The death-test child runs this body again, so the path must not depend on the process.
  std::filesystem::path marker = VELQUOR_BINARY_DIR "/tests/runtime/relaunch-marker.txt";
  // A marker left by an earlier run would end the wait below at once and pass for a fresh one.
  std::filesystem::remove(marker);
  // Runs in the death-test child, so the changed environment and captured arguments do not reach
  // the parent test program.
  auto relaunch = [&] {
    ::setenv("VELQUOR_RELAUNCH_MARKER", marker.string().c_str(), 1);
    std::string self = os::arguments().at(0);
    // The filter limits the copy to this one test, where the marker branch returns early; without
    // it the copy would run the whole suite.
    std::vector<std::string> args{self, "--gtest_filter=ExitPaths.RestartRelaunchesWithTheSameArguments",
                                  "--lang=ar"};
    // Windows reads the command line from the system rather than argv, so the test sets the
    // captured copy itself; the re-launch then quotes it the way the system will split it.
    os::captured_arguments() = args;
    run_to_end([](const AppHandle& app) -> Result<void, std::string> {
      app.request_restart();
      return {};
    });
  };
  EXPECT_EXIT(relaunch(), ::testing::ExitedWithCode(0), "");
  // The child's exit does not mean the copy has finished, so the test polls for the marker: 100
  // rounds of 50 ms, about 5 seconds at most.
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A bar follows each argument, so the search below finds the two as neighbours and in order. The
  // program path in front is not compared.
  std::string line, all;
  {
    std::ifstream in(marker);
    while (std::getline(in, line)) all += line + "|";
  }
  EXPECT_NE(all.find("--gtest_filter=ExitPaths.RestartRelaunchesWithTheSameArguments|--lang=ar|"),
            std::string::npos)
      << all;
  std::filesystem::remove(marker);
}

}  // namespace
}  // namespace velquor::runtime

// Arguments are captured before anything else, as the program does.
int main(int argc, char** argv) {
  // InitGoogleTest removes the flags it knows from argv. Where argv is the source, capturing later
  // would lose the --gtest_filter argument that the restart test looks for.
  velquor::os::capture_arguments(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
