#pragma once
// Objects a page holds by resource id (images, menus, updates, downloaded bytes) until it closes
// them. Each application, window and web view has its own table; an id from one table or of one
// kind never reaches an object of another.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "base/mutex.h"
#include "base/result.h"
#include "runtime/shell_error.h"

namespace velquor::runtime {

using ResourceId = std::uint32_t;

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  ResourceId add(std::shared_ptr<Resource> resource);

  // The resource under id if it is of kind T; otherwise "The resource id {} is invalid.".
  template <class T>
  Result<std::shared_ptr<T>, ShellError> get(ResourceId id) const {
    MutexLock lock(mutex_);
    auto it = entries_.find(id);
    if (it != entries_.end()) {
      if (auto typed = std::dynamic_pointer_cast<T>(it->second)) return typed;
    }
    return make_unexpected(ShellError::invalid_resource(id));
  }

  // Releases the resource; an unknown id is "The resource id {} is invalid.".
  Result<void, ShellError> close(ResourceId id);
  void clear();
  std::size_t size() const;

 private:
  mutable Mutex mutex_;
  std::map<ResourceId, std::shared_ptr<Resource>> entries_ GUARDED_BY(mutex_);
};

}  // namespace velquor::runtime
