#pragma once
// The application: built from a builder and the generated context, it runs the event loop and
// ends the process by one of its exit paths. AppHandle (runtime/app_handle.h) is the cheap,
// thread-safe way in.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "context/context.h"
#include "platform/backend.h"
#include "runtime/app_handle.h"
#include "runtime/module.h"

namespace velquor::runtime {

struct Builder {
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
