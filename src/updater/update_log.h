#pragma once
// The automatic updater's trace: one line per cycle outcome in a small file of the program's data
// folder. The cycle itself stays silent (no console, no page); this file is what is left to read
// when an update did not arrive.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "base/mutex.h"

namespace velquor::updater {

// Past this size the file becomes "<name>.1" (replacing an older one) and a new one begins: two
// files at the most.
inline constexpr std::uintmax_t kUpdateLogMaxBytes = 64 * 1024;

class UpdateLog {
 public:
  // An empty path keeps no trace at all.
  explicit UpdateLog(std::filesystem::path path, std::uintmax_t max_bytes = kUpdateLogMaxBytes);

  // Appends "<UTC time> <line>" with secrets taken out. A folder or file that cannot be written
  // loses the line and nothing else: the cycle never depends on its trace.
  void write(std::string_view line) noexcept;

  const std::filesystem::path& path() const { return path_; }

 private:
  void rotate_before(std::uintmax_t incoming) REQUIRES(mutex_);

  std::filesystem::path path_;
  std::uintmax_t max_bytes_;
  Mutex mutex_;  // held while the file is rotated and a line written: one writer at a time
};

// Addresses lose their user name, password and query (credentials and signed download tokens travel
// there); the rest of the text is kept.
std::string without_secrets(std::string_view text);

}  // namespace velquor::updater
