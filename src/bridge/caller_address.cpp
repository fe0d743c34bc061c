#include "bridge/caller_address.h"

#include <mutex>
#include <optional>

#include "base/mutex.h"

namespace velquor::bridge {

Result<base::Url, std::string> parse_caller_address(std::string_view address) {
  // A request's origin may be read on a worker (a large body is read aside), so the last parse is
  // shared under a lock; nobody waits on it long enough to matter. It is never destroyed: a worker
  // may still be reading a request while the process exits.
  struct LastParse {
    Mutex mutex;
    std::string address GUARDED_BY(mutex);
    std::optional<Result<base::Url, std::string>> parsed GUARDED_BY(mutex);
  };
  static auto& last = *new LastParse;
  MutexLock lock(last.mutex);
  if (!last.parsed || last.address != address) {
    last.parsed = base::parse_url(address);
    last.address.assign(address);
  }
  return *last.parsed;
}

}  // namespace velquor::bridge
