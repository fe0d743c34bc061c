#include "runtime/resources.h"

#include <atomic>

#include "base/mutex.h"

namespace velquor::runtime {
namespace {

// One counter for every table, so that ids are never reused across tables.
std::atomic<ResourceId> next_resource_id{1};

}  // namespace

ResourceId ResourceTable::add(std::shared_ptr<Resource> resource) {
  ResourceId id = next_resource_id.fetch_add(1);
  MutexLock lock(mutex_);
  entries_.emplace(id, std::move(resource));
  return id;
}

Result<void, ShellError> ResourceTable::close(ResourceId id) {
  std::shared_ptr<Resource> released;
  {
    MutexLock lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return make_unexpected(ShellError::invalid_resource(id));
    released = std::move(it->second);
    entries_.erase(it);
  }
  return {};
}

void ResourceTable::clear() {
  std::map<ResourceId, std::shared_ptr<Resource>> released;
  {
    MutexLock lock(mutex_);
    released.swap(entries_);
  }
  // Destructors run here, outside the lock.
}

std::size_t ResourceTable::size() const {
  MutexLock lock(mutex_);
  return entries_.size();
}

}  // namespace velquor::runtime
