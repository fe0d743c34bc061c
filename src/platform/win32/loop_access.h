#pragma once
// How parts of the Win32 backend reach the loop thread from wherever they are called.
#include <functional>
#include <memory>
#include <thread>

namespace velquor::platform::win32 {

struct LoopAccess {
  // Runs a task on the loop thread; false once the loop has stopped (the task is then dropped).
  std::function<bool(std::function<void()>)> post;
  std::thread::id loop_thread;

  bool on_loop_thread() const { return std::this_thread::get_id() == loop_thread; }
};

// Lives exactly as long as the object it stands for; callbacks that may outlast that object hold
// a weak reference and do nothing once it has expired.
using Liveness = std::shared_ptr<int>;

}  // namespace velquor::platform::win32
