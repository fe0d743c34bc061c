#pragma once
// What the program remembers, in its data folder, about the installers it started: an update
// whose installer ran but whose version did not start afterwards is counted as failed and is not
// installed again automatically until a newer one is offered or a back-off has passed. Without
// this, a release that cannot replace or start the program is downloaded and installed again at
// every start.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/semver.h"

namespace velquor::updater {

// "<version> <unix seconds>": the installer of that version was started then. Written just after
// the installer starts; removed at the next start-up of any version.
inline constexpr std::string_view kPendingUpdateFile = "update-pending.txt";
// "<version> <failures> <unix seconds of the last failure>": the newest version that failed.
// Removed once a version at least as new runs.
inline constexpr std::string_view kFailedUpdateFile = "update-failed.txt";
// "<version>": this version's main window is up and its event loop runs. The installer that
// started it after an update removes the file first and waits for it; without it in time, the
// installer puts the previous program back.
inline constexpr std::string_view kStartedFile = "started.txt";
// A failed version is held back this long after its first failure, twice as long after its
// second, and so on (at most kFailedUpdateLongestBackoff).
inline constexpr std::chrono::seconds kFailedUpdateBackoff = std::chrono::hours(24);
inline constexpr std::chrono::seconds kFailedUpdateLongestBackoff = std::chrono::hours(24 * 64);

struct FailedUpdate {
  std::string version;
  std::uint32_t failures = 0;
  std::int64_t last_failed = 0;  // unix seconds
};

class UpdateHistory {
 public:
  using Clock = std::chrono::system_clock;

  // An empty folder remembers nothing and holds nothing back.
  explicit UpdateHistory(std::filesystem::path data_dir);

  // The installer of version has been started. A folder that cannot be written loses the record.
  void record_started(std::string_view version, Clock::time_point now) const noexcept;

  // At start-up, as version running: a pending installation of another version becomes a failure
  // (counted, with its back-off), one of this version is done; a failure this version supersedes
  // is forgotten. Returns the lines for the updater's log.
  std::vector<std::string> settle(const base::Version& running, Clock::time_point now) const;

  // Says that version running has started well (kStartedFile).
  void announce_started(const base::Version& running) const noexcept;

  // Why offered must not be installed automatically now, or nothing when it may be.
  std::optional<std::string> holds_back(const base::Version& offered, Clock::time_point now) const;

  std::optional<FailedUpdate> failed() const;

 private:
  std::filesystem::path file(std::string_view name) const { return data_dir_ / name; }

  std::filesystem::path data_dir_;
};

// The program's data folder under the user's local application data (where the web view keeps
// its data too); empty when the system has none or the identifier is no plain folder name.
std::filesystem::path program_data_dir(std::string_view identifier);

// How long after its last failure a version that failed failures times stays held back.
std::chrono::seconds failed_update_backoff(std::uint32_t failures);

}  // namespace velquor::updater
