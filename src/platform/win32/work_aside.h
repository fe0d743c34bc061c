#pragma once
// Work that would hold up the window's thread (reading a long request body, converting a long
// message) done on the system's thread pool instead, so the window goes on answering.
#include <deque>
#include <functional>
#include <memory>

#include "base/mutex.h"

namespace velquor::platform::win32 {

// Runs work on a pool thread; false when the pool could not take it (work is then dropped).
bool run_aside(std::function<void()> work);

// Jobs run aside one after another, in the order handed over.
class SerialWork : public std::enable_shared_from_this<SerialWork> {
 public:
  // False when the pool could not take the first job of a run (that job is then dropped).
  bool add(std::function<void()> job);

 private:
  void drain() EXCLUDES(mutex_);

  Mutex mutex_;
  std::deque<std::function<void()>> jobs_ GUARDED_BY(mutex_);
  bool draining_ GUARDED_BY(mutex_) = false;
};

}  // namespace velquor::platform::win32
