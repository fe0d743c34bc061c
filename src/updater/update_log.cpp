#include "updater/update_log.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>

#include "base/mutex.h"

namespace velquor::updater {
namespace fs = std::filesystem;

namespace {

std::string utc_now() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", fmt::gmtime(now));
}

// Where an address written into a message ends: the message's own punctuation around it.
bool ends_address(char c) { return c == ' ' || c == ')' || c == '`' || c == '"' || c == '\'' || c == '\n'; }

}  // namespace

std::string without_secrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t scheme_end = text.find("://", at);
    if (scheme_end == std::string_view::npos) break;
    const std::size_t rest = scheme_end + 3;
    std::size_t end = rest;
    while (end < text.size() && !ends_address(text[end])) ++end;
    std::string_view address = text.substr(rest, end - rest);
    // The authority ends at the first "/", "?" or "#"; "user:password@" may open it.
    const std::size_t authority_end = std::min(address.find_first_of("/?#"), address.size());
    const std::size_t at_sign = address.substr(0, authority_end).rfind('@');
    if (at_sign != std::string_view::npos) address.remove_prefix(at_sign + 1);
    const std::size_t query = address.find('?');
    out.append(text.substr(at, rest - at));
    out.append(address.substr(0, query));
    at = end;
  }
  out.append(text.substr(at));
  return out;
}

UpdateLog::UpdateLog(fs::path path, std::uintmax_t max_bytes) : path_(std::move(path)), max_bytes_(max_bytes) {}

void UpdateLog::rotate_before(std::uintmax_t incoming) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path_, ec);
  if (ec || size + incoming <= max_bytes_) return;
  fs::path older = path_;
  older += ".1";
  // Renaming onto an existing file fails on Windows: the older one goes first.
  fs::remove(older, ec);
  fs::rename(path_, older, ec);
}

void UpdateLog::write(std::string_view line) noexcept {
  if (path_.empty()) return;
  try {
    std::string entry = utc_now() + " " + without_secrets(line) + "\n";
    MutexLock lock(mutex_);
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    rotate_before(entry.size());
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    out.write(entry.data(), static_cast<std::streamsize>(entry.size()));
  } catch (...) {
    // Out of memory while making the line: the trace loses it, the cycle goes on.
  }
}

}  // namespace velquor::updater
