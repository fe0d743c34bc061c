#pragma once
// The asynchronous task runtime: a small pool of worker threads and timers. Timers do not hold a
// thread while they wait.
#include <chrono>
#include <functional>
#include <memory>

namespace velquor::runtime {

class Executor {
 public:
  explicit Executor(unsigned workers = 2);
  ~Executor();  // stops the workers; pending tasks are dropped
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Runs task on a worker thread.
  void spawn(std::function<void()> task);
  // Runs task on a worker thread after every task spawned here before it has finished: one at a
  // time, in submission order.
  void spawn_ordered(std::function<void()> task);
  // Runs task on a worker thread once delay has passed.
  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;  // also held by each worker until it ends
};

}  // namespace velquor::runtime
