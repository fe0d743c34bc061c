#pragma once
// Modules registered by name: each owns a table of page commands, and may have a set-up step, a
// page script and hooks for run events and page loads.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/mutex.h"
#include "base/result.h"
#include "platform/types.h"
#include "runtime/invoke.h"

namespace velquor::runtime {

class AppHandle;

struct RunEvent {
  enum class Kind { ready, exit_requested, exit, window };
  Kind kind;
  std::optional<int> exit_status;   // exit_requested: the status asked for, none when the last window went
  platform::WindowEvent window{};   // kind window only
};

// A page load in a web view, reported when it starts and again when it has finished.
struct PageLoad {
  enum class Phase { started, finished };
  Phase phase = Phase::started;
  std::string url;
};

struct Module {
  std::string name;
  // True when the module knows invocation.command; it then owns the resolver.
  std::function<bool(Invocation&)> handle;
  // Runs once while the application is built, given the module's configuration entry.
  std::function<Result<void, std::string>(const AppHandle&, const Json& config)> setup;
  std::function<void(const AppHandle&, const RunEvent&)> on_event;
  std::function<void(const AppHandle&, const WebviewRef& webview, const PageLoad& load)> on_page_load;
  // Injected into every web view after the core scripts, in registration order.
  std::string page_script;
};

// Registration order is kept; registering a name again replaces the earlier module and moves the
// new one to the end. Modules are added only while the application is built; a registered module
// never changes, so the lock covers the lookup and nothing a module runs.
class ModuleTable {
 public:
  void add(Module module);
  // Offers invocation to the module named name, after the lock is released: nothing when no
  // module has that name, otherwise whether the module knew the command.
  std::optional<bool> handle(std::string_view name, Invocation& invocation) const;
  std::vector<std::string> names() const;
  std::vector<std::string> page_scripts() const;
  // The modules as registered now, for running hooks without holding the lock.
  std::vector<std::shared_ptr<const Module>> snapshot() const;

 private:
  std::shared_ptr<const Module> find(std::string_view name) const;

  mutable Mutex mutex_;
  std::vector<std::shared_ptr<const Module>> modules_ GUARDED_BY(mutex_);
};

// Tells every module's page-load hook, in registration order, without holding the table's lock.
void notify_page_load(const AppHandle& app, const ModuleTable& modules, const WebviewRef& webview,
                      const PageLoad& load);

// Adds module to list by the same rule (used by the builder before the table exists).
void register_module(std::vector<Module>& list, Module module);

}  // namespace velquor::runtime
