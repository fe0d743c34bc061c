#pragma once
// One running program per user: a lock the first program holds for the rest of its life, and a
// way for a later start to ask that program to bring its window to the front.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velquor::os {

class InstanceLock {
 public:
  // Takes the per-user lock of identifier unless another process holds it (empty then).
  // Windows: a mutex in the session's Local\ namespace named by the identifier and the user's SID.
  // Elsewhere: flock on "<identifier>.lock" in $XDG_RUNTIME_DIR, or in fallback_dir (the program's
  // data folder) where the system names no runtime folder. The error says why no lock can be had
  // at all. The lock is released when the process ends, and never passed to a program it starts.
  static Result<std::optional<InstanceLock>, std::string> try_acquire(std::string_view identifier,
                                                                      const std::filesystem::path& fallback_dir);

  // Answers later starts until the process ends, on a thread of its own: raise is called for each
  // request from a process of the same user and says whether a window came to the front. On
  // Windows the main window answers them itself (os/instance_window_win.h): nothing to do here.
  void serve_raise_requests(std::function<bool()> raise);

 private:
  InstanceLock() = default;
  std::intptr_t handle_ = -1;        // the lock file's descriptor, or the mutex
  std::filesystem::path socket_;     // where later starts ask (not on Windows)
};

// Asks the program that holds identifier's lock to bring its window to the front; true once it
// says it did. False also while it has no window yet, or has begun to end.
bool ask_running_instance_to_raise(std::string_view identifier, const std::filesystem::path& fallback_dir);

}  // namespace velquor::os
