#pragma once
// The application: built from a builder and the generated context, it runs the event loop and
// ends the process by one of its exit paths. AppHandle is the cheap, thread-safe way in.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "base/result.h"
#include "context/context.h"
#include "platform/backend.h"
#include "runtime/executor.h"
#include "runtime/module.h"
#include "runtime/resources.h"

namespace velquor::runtime {

// The status a restart asks the loop to end with; the process itself then ends with 0.
inline constexpr int RESTART_STATUS = 2147483647;

struct AppState;

class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppState> state) : state_(std::move(state)) {}

  const context::Context& context() const;
  const platform::PlatformProfile& profile() const;
  const std::string& invoke_key() const;
  // The process's command-line arguments, program path first.
  const std::vector<std::string>& args() const;
  ModuleTable& modules() const;

  // Thread-safe: runs task on the loop thread. False when the loop no longer runs.
  bool post(std::function<void()> task) const;
  // Thread-safe: hands script to webview for evaluation on the loop thread, in order. Fails when
  // the loop no longer runs, so the script never will; a web view that has gone by the time the
  // loop gets to it drops the script.
  Result<void, ShellError> evaluate_script(const std::string& webview, std::string script) const;
  // Runs task on the asynchronous runtime, started on first use.
  void spawn(std::function<void()> task) const;
  void spawn_after(std::chrono::milliseconds delay, std::function<void()> task) const;
  Executor& executor() const;

  // Posts an exit request with status to the loop. False when the loop no longer runs.
  bool request_exit(int status) const;
  // Sets restart_on_exit, then posts an exit request with RESTART_STATUS.
  bool request_restart() const;
  bool restart_on_exit() const;
  // Releases every resource table entry (application, windows, web views).
  void pre_exit_cleanup() const;

  // Loop thread only.
  platform::Backend& backend() const;

  ResourceTable& resources() const;
  std::shared_ptr<ResourceTable> window_resources(const std::string& window) const;
  std::shared_ptr<ResourceTable> webview_resources(const std::string& webview) const;

  // check_access under the access table's lock, with app_manifest_present read under the same lock.
  std::pair<std::optional<std::vector<context::AccessEntry>>, bool> check_access(
      std::string_view key, std::string_view window, std::string_view webview,
      const context::CallerOrigin& origin) const;
  // Custom URI scheme protocols registered with the application itself (none in this program).
  bool is_registered_protocol(std::string_view name) const;

  // State shared by the modules, one value per type.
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

struct Builder {
  std::string invoke_key;  // drawn first; every web view's transport script carries it
  std::vector<Module> modules;
  std::function<Result<void, std::string>(const AppHandle&)> setup;

  void register_module(Module module) { runtime::register_module(modules, std::move(module)); }
  void set_setup(std::function<Result<void, std::string>(const AppHandle&)> hook) {
    setup = std::move(hook);
  }
};

// What the composition of the program supplies besides the builder.
struct AppParts {
  std::unique_ptr<platform::Backend> backend;
  context::Context context;
  std::vector<Module> builtin_modules;  // path, event, window, webview, app, resources, image, menu
  Module channel_module;
  // Creates one window and its web view from its record, at Ready.
  std::function<Result<void, std::string>(const AppHandle&, const context::WindowConfig&)> create_window;
  // Whether a page in the window listens to close requests (the window then stays open).
  std::function<bool(const AppHandle&, const std::string& window)> page_handles_close;
};

class App {
 public:
  // Registers and initialises the modules in order. The error is the whole fatal line.
  static Result<App, std::string> build(Builder builder, AppParts parts);

  // Runs the loop until it ends, then delivers Exit, runs the clean-up and, after a restart
  // request, re-launches the program. Returns the status the process must end with.
  int run();
  AppHandle handle() const { return AppHandle(state_); }

 private:
  explicit App(std::shared_ptr<AppState> state) : state_(std::move(state)) {}
  std::shared_ptr<AppState> state_;
};

// Writes message and a line break to standard error and ends the process with status 101.
[[noreturn]] void fatal(std::string_view message);

}  // namespace velquor::runtime
