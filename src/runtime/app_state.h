#pragma once
// The application's shared state behind AppHandle. Each piece has its own lock, held only for a
// lookup or an update.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>

#include "runtime/app.h"

namespace velquor::runtime {

struct AppState {
  std::unique_ptr<platform::Backend> backend;
  context::Context context;
  std::string invoke_key;
  std::vector<std::string> args;
  ModuleTable modules;
  AppParts parts;  // the composition's callbacks (backend and context moved out)
  std::function<Result<void, std::string>(const AppHandle&)> setup;

  std::mutex executor_mutex;
  std::unique_ptr<Executor> executor;

  std::atomic<bool> loop_running{false};
  std::atomic<bool> loop_ended{false};
  std::atomic<bool> restart_on_exit{false};
  bool setup_done = false;

  ResourceTable app_resources;
  std::mutex tables_mutex;
  std::map<std::string, std::shared_ptr<ResourceTable>> window_tables;
  std::map<std::string, std::shared_ptr<ResourceTable>> webview_tables;

  std::mutex managed_mutex;
  std::map<std::type_index, std::shared_ptr<void>> managed;
};

}  // namespace velquor::runtime
