#pragma once
// Channel messages too large for a script, waiting per web view until the page fetches them.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/mutex.h"
#include "runtime/app.h"
#include "runtime/invoke.h"

namespace velquor::bridge {

class ChannelDataIpcQueue {
 public:
  // Stores body for webview under the first free id from that web view's counter (wrapping at
  // 2^32) and returns the id.
  std::uint32_t push(const std::string& webview, runtime::ReplyBody body);
  // Removes and returns the entry id of webview; nothing when there is none.
  std::optional<runtime::ReplyBody> take(const std::string& webview, std::uint32_t id);

  // The application's queue, registered as managed state on first use.
  static std::shared_ptr<ChannelDataIpcQueue> of(const runtime::AppHandle& app);

 private:
  struct WebviewEntry {
    std::uint32_t next_id = 0;
    std::map<std::uint32_t, runtime::ReplyBody> data;
  };

  Mutex mutex_;
  std::map<std::string, WebviewEntry, std::less<>> webviews_ GUARDED_BY(mutex_);
};

}  // namespace velquor::bridge
