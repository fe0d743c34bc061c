#pragma once
// The application's shared state behind AppHandle. Each piece has its own lock, held only for a
// lookup or an update.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>

#include "base/mutex.h"
#include "runtime/app.h"

namespace velquor::runtime {

struct AppState {
  std::unique_ptr<platform::Backend> backend;
  context::Context context;
  std::vector<std::string> args;
  ModuleTable modules;
  AppParts parts;  // the composition's callbacks (backend and context moved out)
  std::function<Result<void, std::string>(const AppHandle&)> setup;

  Mutex executor_mutex;
  std::unique_ptr<Executor> executor GUARDED_BY(executor_mutex);

  std::atomic<bool> loop_running{false};
  std::atomic<bool> loop_ended{false};
  std::atomic<bool> restart_on_exit{false};
  bool setup_done = false;

  ResourceTable app_resources;
  Mutex tables_mutex;
  std::map<std::string, std::shared_ptr<ResourceTable>> window_tables GUARDED_BY(tables_mutex);
  std::map<std::string, std::shared_ptr<ResourceTable>> webview_tables GUARDED_BY(tables_mutex);

  Mutex managed_mutex;
  std::map<std::type_index, std::shared_ptr<void>> managed GUARDED_BY(managed_mutex);
};

}  // namespace velquor::runtime
