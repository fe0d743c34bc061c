#include "bridge/channel_queue.h"

#include "base/mutex.h"

namespace velquor::bridge {

std::uint32_t ChannelDataIpcQueue::push(const std::string& webview, runtime::ReplyBody body) {
  MutexLock lock(mutex_);
  auto found = webviews_.find(webview);
  if (found == webviews_.end()) found = webviews_.emplace(webview, WebviewEntry{}).first;
  auto& entry = found->second;
  // Ids wrap at 2^32; an id still waiting for its fetch is skipped, never overwritten.
  std::uint32_t id = entry.next_id;
  while (entry.data.contains(id)) ++id;
  entry.next_id = id + 1;
  entry.data.emplace(id, std::move(body));
  return id;
}

std::optional<runtime::ReplyBody> ChannelDataIpcQueue::take(const std::string& webview, std::uint32_t id) {
  MutexLock lock(mutex_);
  auto found = webviews_.find(webview);
  if (found == webviews_.end()) return std::nullopt;
  auto entry = found->second.data.find(id);
  if (entry == found->second.data.end()) return std::nullopt;
  runtime::ReplyBody body = std::move(entry->second);
  found->second.data.erase(entry);
  return body;
}

std::shared_ptr<ChannelDataIpcQueue> ChannelDataIpcQueue::of(const runtime::AppHandle& app) {
  // Creation is rare (once per run); the lock keeps two first users from making two queues.
  static Mutex creating;
  if (auto queue = app.state<ChannelDataIpcQueue>()) return queue;
  MutexLock lock(creating);
  if (auto queue = app.state<ChannelDataIpcQueue>()) return queue;
  auto queue = std::make_shared<ChannelDataIpcQueue>();
  app.manage(queue);
  return queue;
}

}  // namespace velquor::bridge
