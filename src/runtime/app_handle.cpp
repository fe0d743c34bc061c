/*
 * Each AppHandle method forwards to the one AppState that copies of the handle share. Work for the
 * loop goes through post, while evaluate_script skips the queue when the backend says it may run
 * now. Background work goes to an executor built on first use. Resource tables and managed values
 * are found in maps under a mutex, which is released before the caller uses what it got.
 */
#include "runtime/app_handle.h"

#include "base/mutex.h"
#include "platform/loop_access.h"
#include "runtime/app_state.h"

namespace velquor::runtime {
namespace {

// Enough workers that a few long downloads do not starve short commands.
constexpr unsigned executor_workers = 4;

// The resource table of a window or web view label, made on first use.
std::shared_ptr<ResourceTable> table_for(AppState& state, bool of_webview, const std::string& label) {
  MutexLock lock(state.tables_mutex);
  // An unknown label gets a null entry here, filled on the next line under the same lock, so two
  // threads asking first for one label share one table.
  auto& table = (of_webview ? state.webview_tables : state.window_tables)[label];
  if (!table) table = std::make_shared<ResourceTable>();
  return table;
}

}  // namespace

const context::Context& AppHandle::context() const { return state_->context; }
const platform::PlatformProfile& AppHandle::profile() const { return state_->backend->profile(); }
const std::vector<std::string>& AppHandle::args() const { return state_->args; }
const ModuleTable& AppHandle::modules() const { return state_->modules; }
platform::Backend& AppHandle::backend() const {
  platform::expect_loop_thread(state_->backend->on_loop_thread(), "the window backend is used from the loop thread");
  return *state_->backend;
}

bool AppHandle::post(std::function<void()> task) const {
  // App::run sets loop_ended once the backend's loop has returned; from then on the task is
  // dropped here.
  if (state_->loop_ended) return false;
  return state_->backend->post(std::move(task));
}

// A reply made on the loop thread (a synchronous command's answer) goes to the engine at once: a
// turn through the loop's queue would add tens of microseconds to every round trip.
Result<void, ShellError> AppHandle::evaluate_script(const std::string& webview, std::string script) const {
  if (!state_->loop_ended && state_->backend->may_run_now()) {
    state_->backend->evaluate_script(webview, script);
    return {};
  }
  // The task holds the shared state and its own strings, since it may run after the caller's
  // handle and arguments are gone.
  const bool posted = post([state = state_, webview, script = std::move(script)] {
    state->backend->evaluate_script(webview, script);
  });
  if (!posted) return make_unexpected(ShellError::event_loop_closed());
  return {};
}

Executor& AppHandle::executor() const {
  MutexLock lock(state_->executor_mutex);
  if (!state_->executor) state_->executor = std::make_unique<Executor>(executor_workers);
  return *state_->executor;
}

void AppHandle::spawn(std::function<void()> task) const { executor().spawn(std::move(task)); }

void AppHandle::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) const {
  executor().spawn_after(delay, std::move(task));
}

bool AppHandle::restart_on_exit() const { return state_->restart_on_exit; }

void AppHandle::pre_exit_cleanup() const {
  state_->app_resources.clear();
  // The maps are copied under the lock and the tables cleared after it, so releasing an entry can
  // ask for a table without meeting a lock its own thread holds. The emptied tables stay
  // registered.
  std::map<std::string, std::shared_ptr<ResourceTable>> windows, webviews;
  {
    MutexLock lock(state_->tables_mutex);
    windows = state_->window_tables;
    webviews = state_->webview_tables;
  }
  for (auto& [label, table] : windows) table->clear();
  for (auto& [label, table] : webviews) table->clear();
}

ResourceTable& AppHandle::resources() const { return state_->app_resources; }

std::shared_ptr<ResourceTable> AppHandle::window_resources(const std::string& window) const {
  return table_for(*state_, false, window);
}

std::shared_ptr<ResourceTable> AppHandle::webview_resources(const std::string& webview) const {
  return table_for(*state_, true, webview);
}

void AppHandle::manage_erased(std::type_index type, std::shared_ptr<void> value) const {
  MutexLock lock(state_->managed_mutex);
  // A second value of the same type replaces the first; whoever already fetched the old one keeps
  // it alive.
  state_->managed[type] = std::move(value);
}

std::shared_ptr<void> AppHandle::state_erased(std::type_index type) const {
  MutexLock lock(state_->managed_mutex);
  auto it = state_->managed.find(type);
  return it == state_->managed.end() ? nullptr : it->second;
}

}  // namespace velquor::runtime
