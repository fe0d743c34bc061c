/*
 * Exercises the automatic update cycle on three levels: the timing of the repeating task, the
 * order of a cycle's steps with fakes in their place, and the program's own cycle against loopback
 * servers. The task runs its cycles on executor threads while the test waits on a counter behind a
 * mutex and a condition variable. What those cycles touch is therefore declared before the
 * executor, which is destroyed first. Outcomes are read from the trace or report lines and from
 * the recording environment's events, which stay empty unless an installer was started.
 */
#include "updater/cycle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "base/mutex.h"
#include "hostile_answers.h"
#include "install_test_support.h"
#include "loopback_updater.h"
#include "support/scripted_server.h"
#include "support/tls_server.h"

namespace velquor::updater {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Written by the cycles on the executor's threads and read by the test, so both vectors are
// touched only with mutex held. A cycle that adds an entry must notify changed, or a waiting test
// sleeps until its limit.
struct CycleLog {
  Mutex mutex;
  CondVar changed;
  std::vector<std::pair<Clock::time_point, Clock::time_point>> cycles GUARDED_BY(mutex);  // start, end
  std::vector<std::string> reported GUARDED_BY(mutex);

  // The deadline is fixed once, before the loop, so wake-ups that come too early do not extend the
  // limit.
  bool wait_for_cycles(std::size_t count, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    MutexLock lock(mutex);
    while (cycles.size() < count) {
      // On a timeout the count decides, not the clock: a cycle recorded just as the limit passed
      // still counts.
      if (!changed.wait_until(mutex, deadline)) return cycles.size() >= count;
    }
    return true;
  }
  std::size_t count() {
    MutexLock lock(mutex);
    return cycles.size();
  }
};

// How often a server's handlers were asked, from their threads; the test waits on it.
struct AskedCount {
  Mutex mutex;
  CondVar changed;
  int count GUARDED_BY(mutex) = 0;

  // Gives back the caller's own place in the count, read under the lock, so that exactly one
  // handler call sees 1 even when several run at once.
  int add() {
    int now = 0;
    {
      MutexLock lock(mutex);
      now = ++count;
    }
    // Notified after the lock is released, so a woken waiter does not run straight into a mutex
    // still held here.
    changed.notify_all();
    return now;
  }
  bool wait_for(int at_least, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    MutexLock lock(mutex);
    while (count < at_least) {
      if (!changed.wait_until(mutex, deadline)) return count >= at_least;
    }
    return true;
  }
};

// The period runs from the end of one cycle to the start of the next. A cycle sleeps 40 ms, so
// starts lie at least 190 ms apart; a fixed 150 ms beat would leave gaps of about 110 ms and fail.
TEST(UpdateTask, NextCycleOnePeriodAfterThePreviousEnded) {
  constexpr auto period = 150ms;
  CycleLog log;
  runtime::Executor executor(2);
  start_update_task(executor, period, 1h, [&log](std::stop_token) {
    auto start = Clock::now();
    std::this_thread::sleep_for(40ms);  // a cycle takes its time
    std::size_t done;
    {
      MutexLock lock(log.mutex);
      log.cycles.emplace_back(start, Clock::now());
      done = log.cycles.size();
    }
    log.changed.notify_all();
    // Cycles 1 and 3 throw, cycle 2 returns normally, so waiting for four covers the pause after
    // both kinds of ending. The entry is written before the throw, so a failed cycle is counted
    // too.
    if (done % 2 == 1) throw std::runtime_error("endpoint unreachable");  // reported, not fatal
  }, [&log](std::string_view line) {
    MutexLock lock(log.mutex);
    log.reported.emplace_back(line);
  });
  ASSERT_TRUE(log.wait_for_cycles(4, 30s));
  // Held to the end of the test while the task may still be running. Declared after the executor,
  // it is released before the executor is destroyed, so a cycle blocked on the mutex can finish.
  MutexLock lock(log.mutex);
  ASSERT_FALSE(log.reported.empty());
  EXPECT_EQ(log.reported.front(), "update cycle ended by an unexpected error: endpoint unreachable");
  for (std::size_t i = 1; i < log.cycles.size(); ++i) {
    EXPECT_GE(log.cycles[i].first - log.cycles[i - 1].second, period) << "cycle " << i;
  }
}

TEST(UpdateTask, OneCycleAtOnceThenWaits) {
  CycleLog log;
  runtime::Executor executor(2);
  // With a period of six hours, a first cycle within the 30 seconds allowed below shows that the
  // task does not wait a period before it starts.
  start_update_task(executor, std::chrono::hours(6), 1h, [&log](std::stop_token) {
    {
      MutexLock lock(log.mutex);
      log.cycles.emplace_back(Clock::now(), Clock::now());
    }
    log.changed.notify_all();
  });
  ASSERT_TRUE(log.wait_for_cycles(1, 30s));
  // Gives a wrongly immediate second cycle time to show up; without the pause the count would be 1
  // either way.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(log.count(), 1u);
}

struct FakeUpdater {};
struct FakeUpdate {
  std::string version;
};

TEST(UpdateCycle, ReportsEachOutcomeAndStopsAtTheFirstFailure) {
  const UpdaterError failure = UpdaterError::of(UpdaterErrorKind::http, "unreachable");
  struct Case {
    const char* name;
    bool build_ok;
    bool has_update;
    bool download_ok;
    std::vector<std::string> expected;
    std::vector<std::string> report;
  };
  // The flags behind the first failing one stay true, so a cycle that went on would show an extra
  // step: "build fails" could check and download, yet only build may run. The 7 bytes reported in
  // the last case are the length of "package".
  const Case cases[] = {
      {"build fails", false, true, true, {"build"}, {"update check failed: unreachable"}},
      {"no update", true, false, true, {"build", "check"}, {"update check: nothing new"}},
      {"download fails",
       true,
       true,
       false,
       {"build", "check", "download"},
       {"update check: version 1.2.0 offered", "download of version 1.2.0 refused: unreachable"}},
      {"installs",
       true,
       true,
       true,
       {"build", "check", "download", "install 1.2.0 package"},
       {"update check: version 1.2.0 offered", "downloaded version 1.2.0: 7 bytes, signature verified",
        "installation of version 1.2.0 failed: unreachable"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> steps_run;
    std::vector<std::string> report;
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
    // The report callback is the cycle's one way to speak, so the console must stay empty.
    // GoogleTest allows one capture per stream at a time, so both are collected before the next
    // case begins.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run_update_cycle(steps, [&](std::string_view line) { report.emplace_back(line); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_EQ(steps_run, c.expected) << c.name;
    EXPECT_EQ(report, c.report) << c.name;
  }
}

// A cycle whose endpoint stops answering is abandoned after the stall limit, and the next cycle
// comes one period later: a stalled transfer never ends the automatic updates.
TEST(UpdateTask, StalledCycleIsFollowedByTheNextOne) {
  std::atomic<bool> released = false;  // outlives the server, whose handler reads it
  AskedCount asked;
  test_support::TlsServer server;
  server.routes().Get("/u", [&](const httplib::Request&, httplib::Response& res) {
    if (asked.add() == 1) {
      // Only the first request is held, for up to 6000 × 10 ms, a minute. That is longer than the
      // 30 seconds the test waits, so a second request in that time means the client gave up on
      // the first by itself.
      for (int i = 0; i < 6000 && !released; ++i) std::this_thread::sleep_for(10ms);
    }
    res.status = 204;
  });
  server.start();

  UpdaterSettings settings = test::loopback_settings();
  settings.config.endpoints = {base::parse_url(server.url("/u")).value()};
  // The test authority's certificate lets the client accept the server's TLS, and the short window
  // lets a stall show within a fraction of a second.
  settings.options.configure_client = [](HttpClientSettings& settings) {
    settings.ca_pem = test_support::test_ca_pem();
    settings.rate_window = 300ms;
  };
  auto shared = std::make_shared<const UpdaterSettings>(std::move(settings));
  RecordingEnvironment env;
  UpdateLog trace({});
  {
    // The block ends the executor before env is read below, so no cycle is still using it then.
    runtime::Executor executor(2);
    start_update_task(executor, 50ms, 1h, [&](std::stop_token stop) { run_update_cycle(shared, env, trace, stop); });
    EXPECT_TRUE(asked.wait_for(2, 30s));
    // Lets the held handler return at once; otherwise shutting the server down could wait out the
    // rest of its minute.
    released = true;
  }
  EXPECT_TRUE(env.events.empty());
}

// An endpoint offering a package at a hostile server, counting how often it was asked.
struct HostileUpdateServer {
  AskedCount checks;
  std::function<void(test_support::ScriptedConnection&)> package_answer;
  // Declared last because the handler uses the two members above: they exist before the first
  // connection and, as members are destroyed in reverse order, outlast the server.
  test_support::ScriptedServer server{[this](test_support::ScriptedConnection& c, int) {
    const std::string head = c.read_head();
    // The space after the path makes this match `/u` alone; whatever else is asked for gets the
    // hostile answer.
    if (!head.starts_with("GET /u ")) return package_answer(c);
    const std::string answer = test::release_answer("1.2.0", server.url("/package"));
    c.send("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(answer.size()) +
           "\r\n\r\n" + answer);
    // Counted once the answer is sent. Cycles of one task do not overlap, so a count of 2 means
    // the first cycle is over and its outcome is in the trace.
    checks.add();
  }};

  explicit HostileUpdateServer(std::function<void(test_support::ScriptedConnection&)> answer)
      : package_answer(std::move(answer)) {}

  // Runs the automatic task against this server until it has checked twice (or 30 s have passed)
  // and gives back its trace.
  std::string trace_of_two_cycles(std::chrono::milliseconds cycle_limit, HttpClientHook client = test::bounded_client) {
    UpdaterSettings settings = test::loopback_settings();
    settings.config.endpoints = {base::parse_url(server.url("/u")).value()};
    settings.options.configure_client = std::move(client);
    settings.options.package_limits = test::bounded_limits();
    auto shared = std::make_shared<const UpdaterSettings>(std::move(settings));
    RecordingEnvironment env;
    ScratchFolder scratch;
    UpdateLog trace(scratch.path() / "updater.log");
    bool two = false;
    {
      runtime::Executor executor(2);
      start_update_task(executor, 50ms, cycle_limit,
                        [&](std::stop_token stop) { run_update_cycle(shared, env, trace, stop); },
                        [&](std::string_view line) { trace.write(line); });
      // Kept for later instead of checked here, so the server is stopped whether or not the second
      // check came.
      two = checks.wait_for(2, 30s);
      // The cycle under way ends with its server, before the executor is torn down.
      server.stop();
    }
    // EXPECT, not ASSERT: GoogleTest's fatal assertions need a function returning void, and the
    // trace is wanted even after a failure.
    EXPECT_TRUE(two) << "the next cycle did not come";
    EXPECT_TRUE(env.events.empty());
    return read_file(trace.path());
  }
};

// Whatever the package server does, the cycle ends with the reason in its trace and the next cycle
// comes.
TEST(UpdateTask, HostilePackageServerNeverHoldsBackTheNextCycle) {
  for (const test::HostileAnswer& hostile : test::hostile_answers()) {
    HostileUpdateServer server(hostile.answer);
    // The limit of an hour keeps the cycle's own cut-off out of play, so it is the client's and
    // the package's bounds that must end each download.
    const std::string trace = server.trace_of_two_cycles(1h);
    EXPECT_NE(trace.find(std::string("download of version 1.2.0 refused: ")), std::string::npos) << hostile.name << "\n" << trace;
    EXPECT_NE(trace.find(hostile.error_part), std::string::npos) << hostile.name << "\n" << trace;
  }
}

// A package that keeps up the rate floor but never ends is stopped with the cycle at the cycle's
// time limit, which the trace says, and the next cycle comes.
TEST(UpdateTask, CycleStillRunningAtItsLimitIsStopped) {
  HostileUpdateServer server([](test_support::ScriptedConnection& c) {
    if (!c.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n")) return;
    // Two bytes every 20 ms make about 100 bytes a second, well above the min_rate of 1 set below.
    // The 3000 rounds send 6000 of the 100000 bytes promised and last a minute, so neither the
    // rate floor nor the end of the body comes before the 500 ms limit. A failed send, once the
    // client has gone, ends the loop.
    for (int i = 0; i < 3000 && c.send("xx") && c.pause(20ms); ++i) {
    }
  });
  const std::string trace = server.trace_of_two_cycles(500ms, [](HttpClientSettings& settings) {
    settings.rate_window = 300ms;
    settings.min_rate = 1;
  });
  EXPECT_NE(trace.find("update cycle stopped: still running after 0.5 seconds"), std::string::npos) << trace;
  EXPECT_NE(trace.find("download of version 1.2.0 refused: the request was cancelled"), std::string::npos) << trace;
}

// The program's cycle against a loopback endpoint leaves one line per outcome in its trace, up to
// the installer's start, and nothing on the console.
// The program's settings with server's "/u" as the one endpoint and the installer fixture's key.
UpdaterSettings installer_settings(const test_support::TlsServer& server) {
  UpdaterSettings settings = test::loopback_settings();
  settings.config.endpoints = {base::parse_url(server.url("/u")).value()};
  // The configuration carries the key as base64 of the whole key file, as the answers below carry
  // their signatures.
  settings.config.pubkey = base::base64_encode(test::read_fixture("installer-key.pub"));
  return settings;
}

TEST(UpdateCycle, ProgramCycleLeavesItsTrace) {
  struct Case {
    const char* name;
    int status;
    const char* signature_fixture;  // with status 200
    std::vector<std::string> lines;
  };
  // Each entry is the start of a trace line. A cycle that goes on to the package has two request
  // lines, one for the check and one for the download. The last two cases serve the same package
  // and differ only in the signature.
  const Case cases[] = {
      {"nothing new", 204, "", {"request to 127.0.0.1: direct", "update check: nothing new"}},
      {"endpoint fails",
       500,
       "",
       {"request to 127.0.0.1: direct", "update check failed: Could not fetch a valid release JSON from the remote"}},
      {"signed with another key",
       200,
       "prehashed.minisig",
       {"request to 127.0.0.1: direct", "update check: version 1.2.0 offered", "request to 127.0.0.1: direct",
        "download of version 1.2.0 refused: The signature was created with a different key than the one "
        "provided"}},
      {"installs",
       200,
       "installer.minisig",
       {"request to 127.0.0.1: direct", "update check: version 1.2.0 offered", "request to 127.0.0.1: direct",
        "downloaded version 1.2.0: 26 bytes, signature verified", "installer started: "}},
  };
  for (const Case& c : cases) {
    test_support::TlsServer server;
    server.routes().Get("/u", [&](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      if (c.status != 200) return;
      Json answer = Json::parse(test::release_answer("1.2.0", server.url("/package")));
      answer["platforms"]["windows-x86_64-nsis"]["signature"] = base::base64_encode(test::read_fixture(c.signature_fixture));
      res.set_content(answer.dump(), "application/json");
    });
    server.routes().Get("/package", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(test::read_fixture("installer.exe"), "application/octet-stream");
    });
    server.start();
    UpdaterSettings settings = installer_settings(server);
    ScratchFolder scratch;
    RecordingEnvironment env;
    env.temp = scratch.path();
    // The test does not create the data folder, so the lines read back also show that the trace
    // makes it.
    UpdateLog trace(scratch.path() / "data" / "updater.log");

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    run_update_cycle(std::make_shared<const UpdaterSettings>(std::move(settings)), env, trace);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;

    std::istringstream text(read_file(trace.path()));
    std::vector<std::string> lines;
    // Drops the first word of the line, which the expected texts leave out. A line without a space
    // is kept whole, as npos + 1 wraps round to 0.
    for (std::string line; std::getline(text, line);) lines.push_back(line.substr(line.find(' ') + 1));
    // Must stop the test on a mismatch, as the loop below indexes both lists with the same i.
    ASSERT_EQ(lines.size(), c.lines.size()) << c.name << ": " << text.str();
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].starts_with(c.lines[i])) << c.name << ": " << lines[i];
    // A started installer leaves two events in the environment; a cycle that ends earlier must
    // leave none.
    EXPECT_EQ(env.events.size(), c.lines.back().starts_with("installer started") ? 2u : 0u) << c.name;
  }
}

// A package refused for its signature is not remembered as bad: the next cycle downloads it again
// (a release fixed on the server under the same address is then taken).
TEST(UpdateCycle, RefusedPackageIsDownloadedAgainNextCycle) {
  test_support::TlsServer server;
  std::atomic<int> downloads = 0;
  server.routes().Get("/u", [&](const httplib::Request&, httplib::Response& res) {
    Json answer = Json::parse(test::release_answer("1.2.0", server.url("/package")));
    // Signed with a key other than the configured one, so both cycles get as far as the download
    // and then refuse it.
    answer["platforms"]["windows-x86_64-nsis"]["signature"] = base::base64_encode(test::read_fixture("prehashed.minisig"));
    res.set_content(answer.dump(), "application/json");
  });
  server.routes().Get("/package", [&](const httplib::Request&, httplib::Response& res) {
    ++downloads;
    res.set_content(test::read_fixture("installer.exe"), "application/octet-stream");
  });
  server.start();
  const auto shared = std::make_shared<const UpdaterSettings>(installer_settings(server));
  ScratchFolder scratch;
  RecordingEnvironment env;
  env.temp = scratch.path();
  UpdateLog trace(scratch.path() / "updater.log");
  for (int cycle = 1; cycle <= 2; ++cycle) {
    run_update_cycle(shared, env, trace);
    // Checked after each cycle: 1, then 2. A remembered refusal would leave the count at 1 in the
    // second round.
    EXPECT_EQ(downloads, cycle);
  }
  EXPECT_TRUE(env.events.empty());
}

// With no endpoints the updater cannot be built: the cycle ends there and installs nothing; a trace
// that cannot be written changes nothing.
TEST(UpdateCycle, ProgramCycleEndsWithoutEndpointsEvenWithoutATrace) {
  auto settings = std::make_shared<const UpdaterSettings>(test::loopback_settings());
  RecordingEnvironment env;
  ScratchFolder scratch;
  { std::ofstream(scratch.path() / "file") << "x"; }
  UpdateLog trace(scratch.path() / "file" / "updater.log");  // its folder is a file
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  run_update_cycle(settings, env, trace);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(env.events.empty());
  // The blocking file is still the only entry, so the failed trace left nothing beside it.
  EXPECT_EQ(scratch.names(), std::vector<std::string>{"file"});
}

}  // namespace
}  // namespace velquor::updater
