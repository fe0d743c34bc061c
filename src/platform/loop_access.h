#pragma once
// How the parts of a native backend reach the loop thread from wherever they are called, and how
// callbacks that may outlive the object they serve find out that it is gone.
#include <functional>
#include <memory>
#include <thread>

namespace velquor::platform {

// Writes "loop thread only: <what>" to standard error and ends the program.
[[noreturn]] void loop_thread_violation(const char* what);

// Ends the program unless on_loop: a window or web view touched from another thread corrupts the
// toolkit's state without a sign, so every build checks (a comparison of thread ids, too small to
// show in the bridge's benchmarks).
inline void expect_loop_thread(bool on_loop, const char* what) {
  if (!on_loop) loop_thread_violation(what);
}

struct LoopAccess {
  // Runs a task on the loop thread; false once the loop has stopped (the task is then dropped).
  std::function<bool(std::function<void()>)> post;
  std::thread::id loop_thread;

  bool on_loop_thread() const { return std::this_thread::get_id() == loop_thread; }
};

// Held by a native object for exactly its lifetime. The engine may call back (a scheme request, a
// late answer, a completion) after the object has gone; such callbacks hold a LivenessWatch and do
// nothing once it has expired.
struct Alive {};
using Liveness = std::shared_ptr<const Alive>;
using LivenessWatch = std::weak_ptr<const Alive>;

inline Liveness make_liveness() { return std::make_shared<const Alive>(); }

}  // namespace velquor::platform
