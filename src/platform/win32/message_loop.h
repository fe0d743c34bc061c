#pragma once
// The loop thread's message loop and its task queue: tasks posted from any thread run on the loop
// thread in order, through a message-only window. While the engine is being waited for (web-view
// creation answers through the same loop), posted tasks are held back and run afterwards.
#include <windows.h>

#include <deque>
#include <functional>
#include <thread>

#include "base/mutex.h"

namespace velquor::platform::win32 {

class MessageLoop {
 public:
  MessageLoop();
  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  std::thread::id thread() const { return thread_; }
  // Runs first until stop() or a quit message; returns stop()'s status (0 after a quit message).
  int run(std::function<void()> first);
  void stop(int status);
  // False once the loop has stopped (the task is then dropped).
  bool post(std::function<void()> task) EXCLUDES(mutex_);
  // While run() runs and no stop has been asked for: the program is not ending.
  bool running() EXCLUDES(mutex_);
  // On the loop thread while it runs tasks in turn (no wait for the engine under way) and none waits.
  bool may_run_now();
  // Pumps messages until done() holds; false when a quit message came first (it is kept for run).
  bool wait_until(const std::function<bool()>& done);
  // A quit message came during a wait: the loop ends as soon as it runs again.
  bool quit_came() const { return quit_came_; }

 private:
  static LRESULT CALLBACK window_proc(HWND, UINT, WPARAM, LPARAM);
  void run_tasks() EXCLUDES(mutex_);

  std::thread::id thread_ = std::this_thread::get_id();
  HWND window_ = nullptr;
  int waiting_ = 0;  // nested waits; loop thread only
  bool quit_came_ = false;  // loop thread only
  Mutex mutex_;
  std::deque<std::function<void()>> tasks_ GUARDED_BY(mutex_);
  bool stopped_ GUARDED_BY(mutex_) = false;
  bool running_ GUARDED_BY(mutex_) = false;
  int status_ GUARDED_BY(mutex_) = 0;
};

}  // namespace velquor::platform::win32
