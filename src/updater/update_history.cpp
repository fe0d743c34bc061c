#include "updater/update_history.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "os/folders.h"

namespace velquor::updater {
namespace fs = std::filesystem;

namespace {

// The records are a line of a few words; anything longer is not ours.
constexpr std::streamsize kMostRecordBytes = 256;

std::int64_t unix_seconds(UpdateHistory::Clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::seconds>(at.time_since_epoch()).count();
}

// The records are read back from a folder anyone with the user's rights can write: a time no
// calendar can show is written as its number of seconds.
std::string utc_text(std::int64_t seconds) {
  constexpr std::int64_t kLastSecondOf9999 = 253402300799;
  if (seconds < 0 || seconds > kLastSecondOf9999) return fmt::format("{} s after 1970", seconds);
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(static_cast<std::time_t>(seconds)));
}

// When a failed version may be installed again; the latest time there is for a record whose own
// time is already past it.
std::int64_t held_until(const FailedUpdate& failure) {
  const std::int64_t backoff = failed_update_backoff(failure.failures).count();
  if (failure.last_failed > std::numeric_limits<std::int64_t>::max() - backoff) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return failure.last_failed + backoff;
}

std::optional<std::string> read_record(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<std::size_t>(kMostRecordBytes), '\0');
  in.read(text.data(), kMostRecordBytes);
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

// Written beside and renamed into place, so a reader never sees half a record.
void write_record(const fs::path& path, const std::string& text) noexcept {
  try {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    fs::path next = path;
    next += ".new";
    {
      std::ofstream out(next, std::ios::binary | std::ios::trunc);
      out << text;
      if (!out.flush()) return;
    }
    fs::rename(next, path, ec);
    if (ec) {
      // Renaming onto an existing file fails on Windows: the old record goes first.
      fs::remove(path, ec);
      fs::rename(next, path, ec);
    }
    if (ec) fs::remove(next, ec);
  } catch (...) {
    // Out of memory while making the path: the record is lost, the update goes on.
  }
}

void remove_record(const fs::path& path) noexcept {
  std::error_code ignored;
  fs::remove(path, ignored);
}

struct PendingUpdate {
  base::Version version;
  std::optional<std::int64_t> started;  // the installer may write the record without a time
};

std::optional<PendingUpdate> read_pending(const fs::path& path) {
  auto text = read_record(path);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  std::string version;
  std::int64_t started = 0;
  if (!(in >> version)) return std::nullopt;
  auto parsed = base::parse_version(version);
  if (!parsed) return std::nullopt;
  PendingUpdate pending{*parsed, std::nullopt};
  if (in >> started) pending.started = started;
  return pending;
}

}  // namespace

fs::path program_data_dir(std::string_view identifier) {
  auto local_app_data = os::local_app_data_dir();
  if (!local_app_data) return {};
  auto folder = os::program_folder_in(*local_app_data, identifier);
  return folder ? *folder : fs::path{};
}

std::chrono::seconds failed_update_backoff(std::uint32_t failures) {
  auto backoff = kFailedUpdateBackoff;
  for (std::uint32_t i = 1; i < failures && backoff < kFailedUpdateLongestBackoff; ++i) backoff *= 2;
  return std::min(backoff, kFailedUpdateLongestBackoff);
}

UpdateHistory::UpdateHistory(fs::path data_dir) : data_dir_(std::move(data_dir)) {}

void UpdateHistory::record_started(std::string_view version, Clock::time_point now) const noexcept {
  if (data_dir_.empty()) return;
  try {
    write_record(file(kPendingUpdateFile), fmt::format("{} {}\n", version, unix_seconds(now)));
  } catch (...) {
  }
}

void UpdateHistory::announce_started(const base::Version& running) const noexcept {
  if (data_dir_.empty()) return;
  try {
    write_record(file(kStartedFile), running.to_string() + "\n");
  } catch (...) {
  }
}

std::optional<FailedUpdate> UpdateHistory::failed() const {
  if (data_dir_.empty()) return std::nullopt;
  auto text = read_record(file(kFailedUpdateFile));
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  FailedUpdate failed;
  if (!(in >> failed.version >> failed.failures >> failed.last_failed)) return std::nullopt;
  if (!base::parse_version(failed.version) || failed.failures == 0) return std::nullopt;
  return failed;
}

std::vector<std::string> UpdateHistory::settle(const base::Version& running, Clock::time_point now) const {
  std::vector<std::string> lines;
  if (data_dir_.empty()) return lines;
  const std::string running_text = running.to_string();
  if (auto pending = read_pending(file(kPendingUpdateFile))) {
    const std::string version = pending->version.to_string();
    const std::string since =
        pending->started ? " (its installer was started at " + utc_text(*pending->started) + ")" : std::string();
    if (pending->version == running) {
      lines.push_back("update to version " + version + " started" + since);
    } else {
      FailedUpdate failure{version, 1, unix_seconds(now)};
      if (auto earlier = failed(); earlier && earlier->version == version) failure.failures = earlier->failures + 1;
      write_record(file(kFailedUpdateFile),
                   fmt::format("{} {} {}\n", failure.version, failure.failures, failure.last_failed));
      const std::int64_t until = held_until(failure);
      lines.push_back(fmt::format("update to version {} failed{}: version {} runs instead ({} failure{}); "
                                  "not installed again automatically before {} unless a newer version is offered",
                                  version, since, running_text, failure.failures, failure.failures == 1 ? "" : "s",
                                  utc_text(until)));
    }
  }
  // Also a record this program cannot read: it would otherwise be met again at every start.
  remove_record(file(kPendingUpdateFile));
  if (auto earlier = failed()) {
    auto version = base::parse_version(earlier->version);
    if (version && running >= *version) remove_record(file(kFailedUpdateFile));
  }
  return lines;
}

std::optional<std::string> UpdateHistory::holds_back(const base::Version& offered, Clock::time_point now) const {
  auto earlier = failed();
  if (!earlier) return std::nullopt;
  auto version = base::parse_version(earlier->version);
  if (!version || !(*version == offered)) return std::nullopt;
  const std::int64_t until = held_until(*earlier);
  if (unix_seconds(now) >= until) return std::nullopt;
  return fmt::format("version {} is held back until {}: its installation failed {} time{}", earlier->version,
                     utc_text(until), earlier->failures, earlier->failures == 1 ? "" : "s");
}

}  // namespace velquor::updater
