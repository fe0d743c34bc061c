#pragma once
// AppHandle: the cheap, copyable, thread-safe way into the running application that modules,
// commands and transports hold. Copies share one application state (runtime/app_state.h); nothing
// in it points at a window or a web view, which only the loop thread touches.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "base/result.h"
#include "context/context.h"
#include "platform/backend.h"
#include "runtime/executor.h"
#include "runtime/module.h"
#include "runtime/resources.h"
#include "runtime/shell_error.h"

namespace velquor::runtime {

// The status a restart asks the loop to end with; the process itself then ends with 0.
inline constexpr int RESTART_STATUS = 2147483647;

struct AppState;

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppState> state) : state_(std::move(state)) {}

  // What the program was built with; fixed before the loop starts, read from any thread.
  const context::Context& context() const;
  const platform::PlatformProfile& profile() const;
  // The process's command-line arguments, program path first.
  const std::vector<std::string>& args() const;
  const ModuleTable& modules() const;

  // The loop thread. post and evaluate_script are thread-safe ways onto it; backend() is for code
  // already running there (checked in debug builds).
  // Runs task on the loop thread. False when the loop no longer runs.
  bool post(std::function<void()> task) const;
  // Hands script to webview for evaluation on the loop thread, in order. Fails when the loop no
  // longer runs, so the script never will; a web view that has gone by the time the loop gets to
  // it drops the script.
  Result<void, ShellError> evaluate_script(const std::string& webview, std::string script) const;
  platform::Backend& backend() const;

  // The asynchronous runtime: worker threads for asynchronous commands and the update cycle,
  // started on first use.
  void spawn(std::function<void()> task) const;
  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) const;
  Executor& executor() const;

  // Ending the run.
  // Posts an exit request with status to the loop. False when the loop no longer runs.
  bool request_exit(int status) const;
  // Sets restart_on_exit, then posts an exit request with RESTART_STATUS.
  bool request_restart() const;
  bool restart_on_exit() const;
  // Releases every resource table entry (application, windows, web views).
  void pre_exit_cleanup() const;

  // Resource tables: objects a page refers to by id (menus, images, channels' data...), one table
  // for the application and one per window and per web view, each with its own lock.
  ResourceTable& resources() const;
  std::shared_ptr<ResourceTable> window_resources(const std::string& window) const;
  std::shared_ptr<ResourceTable> webview_resources(const std::string& webview) const;

  // Managed state: one shared value per type that modules register at set-up and commands read.
  template <class T>
  void manage(std::shared_ptr<T> value) const {
    manage_erased(typeid(T), std::static_pointer_cast<void>(std::move(value)));
  }
  template <class T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_erased(typeid(T)));
  }

 private:
  void manage_erased(std::type_index type, std::shared_ptr<void> value) const;
  std::shared_ptr<void> state_erased(std::type_index type) const;
  std::shared_ptr<AppState> state_;
};

}  // namespace velquor::runtime
