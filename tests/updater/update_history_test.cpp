#include "updater/update_history.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/base64.h"
#include "install_test_support.h"
#include "loopback_updater.h"
#include "support/tls_server.h"
#include "updater/cycle.h"
#include "updater/install_update.h"

namespace velquor::updater {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = UpdateHistory::Clock;

const Clock::time_point t0 = Clock::time_point(std::chrono::seconds(1'800'000'000));

base::Version v(std::string_view text) { return base::parse_version(text).value(); }

void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

TEST(UpdateHistory, BackoffIsADayDoublingWithEachFailure) {
  EXPECT_EQ(failed_update_backoff(1), 24h);
  EXPECT_EQ(failed_update_backoff(2), 48h);
  EXPECT_EQ(failed_update_backoff(3), 96h);
  EXPECT_EQ(failed_update_backoff(4'000'000'000u), kFailedUpdateLongestBackoff);
}

// The loop the record breaks: 1.1.2 starts 1.2.0's installer, but 1.1.2 is what runs next.
TEST(UpdateHistory, AVersionThatDidNotStartIsHeldBackUntilItsBackoffOrANewerOne) {
  ScratchFolder scratch;
  const UpdateHistory history(scratch.path() / "data");
  history.record_started("1.2.0", t0);
  EXPECT_EQ(read_file(scratch.path() / "data" / kPendingUpdateFile), "1.2.0 1800000000\n");

  auto lines = history.settle(v("1.1.2"), t0 + 1min);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "update to version 1.2.0 failed (its installer was started at 2027-01-15T08:00:00Z): version 1.1.2 runs "
            "instead (1 failure); not installed again automatically before 2027-01-16T08:01:00Z unless a newer "
            "version is offered");
  EXPECT_FALSE(fs::exists(scratch.path() / "data" / kPendingUpdateFile));
  EXPECT_EQ(read_file(scratch.path() / "data" / kFailedUpdateFile), "1.2.0 1 1800000060\n");

  EXPECT_EQ(history.holds_back(v("1.2.0"), t0 + 2h).value_or(""),
            "version 1.2.0 is held back until 2027-01-16T08:01:00Z: its installation failed 1 time");
  EXPECT_EQ(history.holds_back(v("1.3.0"), t0 + 2h), std::nullopt);
  EXPECT_EQ(history.holds_back(v("1.2.0+build.2"), t0 + 2h), std::nullopt);
  EXPECT_EQ(history.holds_back(v("1.2.0"), t0 + 1min + 24h), std::nullopt);

  // Tried again after its day and failed again: two days this time.
  history.record_started("1.2.0", t0 + 25h);
  EXPECT_EQ(history.settle(v("1.1.2"), t0 + 26h).size(), 1u);
  EXPECT_EQ(history.failed()->failures, 2u);
  EXPECT_TRUE(history.holds_back(v("1.2.0"), t0 + 26h + 47h).has_value());
  EXPECT_FALSE(history.holds_back(v("1.2.0"), t0 + 26h + 48h).has_value());

  // Another version failing starts its own count.
  history.record_started("1.3.0", t0 + 30h);
  history.settle(v("1.1.2"), t0 + 31h);
  EXPECT_EQ(history.failed()->version, "1.3.0");
  EXPECT_EQ(history.failed()->failures, 1u);
  EXPECT_FALSE(history.holds_back(v("1.2.0"), t0 + 31h).has_value());
}

TEST(UpdateHistory, TheVersionThatArrivedOrANewerOneClearsTheRecords) {
  struct Case {
    const char* name;
    const char* pending;  // nullptr: none
    const char* failed;
    const char* running;
    std::vector<std::string> lines;
    bool failed_kept;
  };
  const Case cases[] = {
      {"the update arrived", "1.2.0 1800000000\n", nullptr, "1.2.0",
       {"update to version 1.2.0 started (its installer was started at 2027-01-15T08:00:00Z)"}, false},
      {"arrived after an earlier failure", "1.2.0\n", "1.2.0 3 1800000000\n", "1.2.0",
       {"update to version 1.2.0 started"}, false},
      {"a newer one than the failed one runs", nullptr, "1.2.0 1 1800000000\n", "1.3.0", {}, false},
      {"an older one still runs", nullptr, "1.2.0 1 1800000000\n", "1.1.2", {}, true},
      {"unreadable pending record", "nonsense\n", nullptr, "1.1.2", {}, false},
      {"nothing recorded", nullptr, nullptr, "1.1.2", {}, false},
  };
  for (const Case& c : cases) {
    ScratchFolder scratch;
    const UpdateHistory history(scratch.path());
    if (c.pending) write(scratch.path() / kPendingUpdateFile, c.pending);
    if (c.failed) write(scratch.path() / kFailedUpdateFile, c.failed);
    EXPECT_EQ(history.settle(v(c.running), t0), c.lines) << c.name;
    EXPECT_FALSE(fs::exists(scratch.path() / kPendingUpdateFile)) << c.name;
    EXPECT_EQ(fs::exists(scratch.path() / kFailedUpdateFile), c.failed_kept) << c.name;
  }
}

TEST(UpdateHistory, DamagedOrMissingRecordsHoldNothingBack) {
  for (const char* text : {"", "1.2.0", "1.2.0 0 1800000000", "x 1 1800000000", "1.2.0 one 1800000000"}) {
    ScratchFolder scratch;
    write(scratch.path() / kFailedUpdateFile, text);
    EXPECT_FALSE(UpdateHistory(scratch.path()).holds_back(v("1.2.0"), t0).has_value()) << text;
  }
  const UpdateHistory nowhere{fs::path()};
  nowhere.record_started("1.2.0", t0);
  nowhere.announce_started(v("1.1.2"));
  EXPECT_TRUE(nowhere.settle(v("1.1.2"), t0).empty());
  EXPECT_FALSE(nowhere.holds_back(v("1.2.0"), t0).has_value());
}

// Times no calendar shows, as a damaged or planted record may hold: said as numbers, never thrown,
// and a record at the end of time holds its version back without overflowing.
TEST(UpdateHistory, RecordsWithTimesOutOfTheCalendarAreSettledAndSaid) {
  ScratchFolder scratch;
  const UpdateHistory history(scratch.path());
  write(scratch.path() / kPendingUpdateFile, "1.2.0 99999999999999999\n");
  std::vector<std::string> lines;
  ASSERT_NO_THROW(lines = history.settle(v("1.1.2"), t0));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("its installer was started at 99999999999999999 s after 1970"), std::string::npos)
      << lines[0];
  write(scratch.path() / kFailedUpdateFile, "1.2.0 1 9223372036854775807\n");
  std::optional<std::string> held;
  ASSERT_NO_THROW(held = history.holds_back(v("1.2.0"), t0));
  EXPECT_EQ(held.value_or(""),
            "version 1.2.0 is held back until 9223372036854775807 s after 1970: its installation failed 1 time");
}

// A held-back version is not even downloaded by the program's cycle; the page's own commands
// do not look at the record.
TEST(UpdateHistory, ProgramCycleDoesNotFetchAHeldBackVersion) {
  test_support::TlsServer server;
  int downloads = 0;
  server.routes().Get("/u", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(test::release_answer("1.2.0", server.url("/package")), "application/json");
  });
  server.routes().Get("/package", [&](const httplib::Request&, httplib::Response& res) {
    ++downloads;
    res.set_content("MZ", "application/octet-stream");
  });
  server.start();
  ScratchFolder scratch;
  UpdaterSettings settings = test::loopback_settings();
  settings.program.data_dir = scratch.path();
  settings.config.endpoints = {base::parse_url(server.url("/u")).value()};
  const UpdateHistory history(scratch.path());
  history.record_started("1.2.0", Clock::now() - 1h);
  ASSERT_EQ(history.settle(v("1.1.2"), Clock::now()).size(), 1u);

  RecordingEnvironment env;
  env.temp = scratch.path();
  UpdateLog trace(scratch.path() / "updater.log");
  run_update_cycle(std::make_shared<const UpdaterSettings>(std::move(settings)), env, trace);
  EXPECT_EQ(downloads, 0);
  EXPECT_TRUE(env.events.empty());
  const std::string log = read_file(trace.path());
  EXPECT_NE(log.find("update not installed: version 1.2.0 is held back until "), std::string::npos) << log;
}

// Once the installer has started, the program remembers it; a failed start leaves no record.
TEST(UpdateHistory, InstallationRemembersAStartedInstallerOnly) {
  for (std::intptr_t shell_result : {42, 2}) {
    ScratchFolder scratch;
    UpdaterSettings settings = test::loopback_settings();
    settings.program.data_dir = scratch.path() / "data";
    auto built = test::loopback_builder({"https://127.0.0.1:1/u"}, settings).build();
    ASSERT_TRUE(built);
    Update update;
    update.version = "1.2.0";
    RecordingEnvironment env;
    env.temp = scratch.path();
    env.shell_result = shell_result;
    (void)install_update(*built, update, "MZ", env);
    EXPECT_EQ(fs::exists(scratch.path() / "data" / kPendingUpdateFile), shell_result > 32) << shell_result;
  }
}

}  // namespace
}  // namespace velquor::updater
