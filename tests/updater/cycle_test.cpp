#include "updater/cycle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "install_test_support.h"
#include "loopback_updater.h"
#include "support/tls_server.h"

namespace velquor::updater {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct CycleLog {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<Clock::time_point, Clock::time_point>> cycles;  // start, end

  bool wait_for_cycles(std::size_t count, std::chrono::seconds limit) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] { return cycles.size() >= count; });
  }
  std::size_t count() {
    std::lock_guard lock(mutex);
    return cycles.size();
  }
};

TEST(UpdateTask, NextCycleOnePeriodAfterThePreviousEnded) {
  constexpr auto period = 150ms;
  CycleLog log;
  runtime::Executor executor(2);
  start_update_task(executor, period, [&log] {
    auto start = Clock::now();
    std::this_thread::sleep_for(40ms);  // a cycle takes its time
    std::size_t done;
    {
      std::lock_guard lock(log.mutex);
      log.cycles.emplace_back(start, Clock::now());
      done = log.cycles.size();
    }
    log.changed.notify_all();
    if (done % 2 == 1) throw std::runtime_error("endpoint unreachable");  // dropped silently
  });
  ASSERT_TRUE(log.wait_for_cycles(4, 30s));
  std::lock_guard lock(log.mutex);
  for (std::size_t i = 1; i < log.cycles.size(); ++i) {
    EXPECT_GE(log.cycles[i].first - log.cycles[i - 1].second, period) << "cycle " << i;
  }
}

TEST(UpdateTask, OneCycleAtOnceThenWaits) {
  CycleLog log;
  runtime::Executor executor(2);
  start_update_task(executor, std::chrono::hours(6), [&log] {
    {
      std::lock_guard lock(log.mutex);
      log.cycles.emplace_back(Clock::now(), Clock::now());
    }
    log.changed.notify_all();
  });
  ASSERT_TRUE(log.wait_for_cycles(1, 30s));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(log.count(), 1u);
}

struct FakeUpdater {};
struct FakeUpdate {
  std::string version;
};

TEST(UpdateCycle, StopsQuietlyAtTheFirstFailure) {
  const UpdaterError failure = UpdaterError::of(UpdaterErrorKind::http, "unreachable");
  struct Case {
    const char* name;
    bool build_ok;
    bool has_update;
    bool download_ok;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"build fails", false, true, true, {"build"}},
      {"no update", true, false, true, {"build", "check"}},
      {"download fails", true, true, false, {"build", "check", "download"}},
      {"installs", true, true, true, {"build", "check", "download", "install 1.2.0 package"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> steps_run;
    UpdateCycleSteps<FakeUpdater, FakeUpdate, std::string> steps;
    steps.build = [&]() -> Result<FakeUpdater, UpdaterError> {
      steps_run.push_back("build");
      if (!c.build_ok) return make_unexpected(failure);
      return FakeUpdater{};
    };
    steps.check = [&](const FakeUpdater&) -> Result<std::optional<FakeUpdate>, UpdaterError> {
      steps_run.push_back("check");
      if (!c.has_update) return std::nullopt;
      return FakeUpdate{"1.2.0"};
    };
    steps.download = [&](const FakeUpdater&, const FakeUpdate&) -> Result<std::string, UpdaterError> {
      steps_run.push_back("download");
      if (!c.download_ok) return make_unexpected(failure);
      return std::string("package");
    };
    steps.install = [&](const FakeUpdater&, const FakeUpdate& update,
                        std::string_view bytes) -> Result<void, UpdaterError> {
      steps_run.push_back("install " + update.version + " " + std::string(bytes));
      return make_unexpected(failure);  // a failed start ends the cycle too
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run_update_cycle(steps);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_EQ(steps_run, c.expected) << c.name;
  }
}

// A cycle whose endpoint stops answering is abandoned after the stall limit, and the next cycle
// comes one period later: a stalled transfer never ends the automatic updates.
TEST(UpdateTask, StalledCycleIsFollowedByTheNextOne) {
  std::atomic<bool> released = false;  // outlives the server, whose handler reads it
  std::mutex mutex;
  std::condition_variable asked;
  int requests = 0;
  test_support::TlsServer server;
  server.routes().Get("/u", [&](const httplib::Request&, httplib::Response& res) {
    int number;
    {
      std::lock_guard lock(mutex);
      number = ++requests;
    }
    asked.notify_all();
    if (number == 1) {
      for (int i = 0; i < 6000 && !released; ++i) std::this_thread::sleep_for(10ms);
    }
    res.status = 204;
  });
  server.start();

  UpdaterState state;
  state.config.endpoints = {base::parse_url(server.url("/u")).value()};
  state.config.pubkey = base::base64_encode(test::read_fixture("key.pub"));
  state.configure_client = [](HttpClientSettings& settings) {
    settings.ca_pem = test_support::test_ca_pem();
    settings.stall_limit = 300ms;
  };
  UpdaterApp app{"Velquor", test::version("1.1.2"), {"/opt/velquor/velquor"}};
  RecordingEnvironment env;
  {
    runtime::Executor executor(2);
    start_update_task(executor, 50ms, [&] { run_update_cycle(state, app, env); });
    std::unique_lock lock(mutex);
    EXPECT_TRUE(asked.wait_for(lock, 30s, [&] { return requests >= 2; }));
    released = true;
  }
  EXPECT_TRUE(env.events.empty());
}

// With no endpoints the updater cannot be built: the cycle ends there, silently, and installs
// nothing.
TEST(UpdateCycle, ProgramCycleEndsQuietlyWithoutEndpoints) {
  UpdaterState state;
  UpdaterApp app;
  app.arguments = {"/opt/velquor/velquor"};
  RecordingEnvironment env;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run_update_cycle(state, app, env);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(env.events.empty());
}

}  // namespace
}  // namespace velquor::updater
