#include "bridge/caller_address.h"

#include <mutex>
#include <optional>

namespace velquor::bridge {

Result<base::Url, std::string> parse_caller_address(std::string_view address) {
  // A request's origin may be read on a worker (a large body is read aside), so the last parse is
  // shared under a lock; nobody waits on it long enough to matter.
  static std::mutex mutex;
  static std::string last_address;
  static std::optional<Result<base::Url, std::string>> last_parsed;
  std::lock_guard lock(mutex);
  if (!last_parsed || last_address != address) {
    last_parsed = base::parse_url(address);
    last_address.assign(address);
  }
  return *last_parsed;
}

}  // namespace velquor::bridge
