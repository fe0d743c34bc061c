#include "runtime/app.h"

#include <cstdio>
#include <iostream>

#include "os/process.h"
#include "runtime/app_state.h"
#include "runtime/relaunch.h"

namespace velquor::runtime {
namespace {

// Module names the platform keeps for itself.
bool is_reserved_module_name(std::string_view name) { return name == "core" || name == "shell"; }

Result<void, std::string> initialise(const AppHandle& app, const Module& module) {
  if (!module.setup) return {};
  return module.setup(app, app.context().module_config(module.name));
}

void deliver(const AppHandle& app, const RunEvent& event) {
  for (const auto& module : app.modules().snapshot()) {
    if (module->on_event) module->on_event(app, event);
  }
}

// Exit requested (with a status, or none when the last window has gone): nothing in this program
// prevents it, so the loop ends.
void on_exit_requested(const std::shared_ptr<AppState>& state, std::optional<int> status) {
  AppHandle app(state);
  deliver(app, {RunEvent::Kind::exit_requested, status});
  state->backend->stop_loop(status.value_or(0));
}

void on_ready(const std::shared_ptr<AppState>& state) {
  AppHandle app(state);
  state->setup_done = true;
  for (const auto& window : state->context.config.windows) {
    if (!window.create) continue;
    if (auto created = state->parts.create_window(app, window); !created) {
      fatal("Failed to setup app: " + created.error());
    }
  }
  // The embedded asset provider's set-up step has nothing to do.
  if (auto setup = std::exchange(state->setup, nullptr)) {
    if (auto done = setup(app); !done) fatal("Failed to setup app: " + done.error());
  }
  deliver(app, {RunEvent::Kind::ready});
}

void on_window_event(const std::shared_ptr<AppState>& state, const platform::WindowEvent& event) {
  AppHandle app(state);
  deliver(app, {RunEvent::Kind::window, std::nullopt, event});
  auto& backend = *state->backend;
  switch (event.kind) {
    case platform::WindowEventKind::close_requested:
      if (!state->parts.page_handles_close || !state->parts.page_handles_close(app, event.window)) {
        // The request is still being reported from inside the window's own callback: destroying
        // the window here would free it under that callback, so the loop does it next.
        backend.post([state, label = event.window] { state->backend->destroy_window(label); });
      }
      break;
    case platform::WindowEventKind::destroyed:
      if (backend.window_labels().empty()) on_exit_requested(state, std::nullopt);
      break;
    default:
      break;
  }
}

}  // namespace

Result<App, std::string> App::build(Builder builder, AppParts parts) {
  auto state = std::make_shared<AppState>();
  state->backend = std::move(parts.backend);
  state->context = std::move(parts.context);
  state->setup = std::move(builder.setup);
  AppHandle app(state);

  for (const auto& module : builder.modules) {
    if (is_reserved_module_name(module.name)) return make_unexpected(std::string("valid plugin"));
  }
  // A fixed web-view runtime folder would be set here; the program configures none.
  for (auto& module : parts.builtin_modules) {
    if (auto done = initialise(app, module); !done) {
      return make_unexpected("error while running Velquor: " + done.error());
    }
    state->modules.add(std::move(module));
  }
  state->args = os::arguments();
  if (auto done = initialise(app, parts.channel_module); !done) {
    return make_unexpected("error while running Velquor: " + done.error());
  }
  state->modules.add(std::move(parts.channel_module));
  // The program's own modules, in registration order, after the built-in ones.
  for (auto& module : builder.modules) {
    if (auto done = initialise(app, module); !done) {
      return make_unexpected("error while running Velquor: " + done.error());
    }
    state->modules.add(std::move(module));
  }
  parts.builtin_modules.clear();
  state->parts = std::move(parts);
  return App(std::move(state));
}

int App::run() {
  auto state = state_;
  state->loop_running = true;
  int status = state->backend->run({
      .on_ready = [state] { on_ready(state); },
      .on_window_event = [state](const platform::WindowEvent& event) { on_window_event(state, event); },
  });
  state->loop_ended = true;
  AppHandle app(state);
  deliver(app, {RunEvent::Kind::exit});
  app.pre_exit_cleanup();
  if (state->restart_on_exit) relaunch_and_exit(state->args);
  return status;
}

bool AppHandle::request_exit(int status) const {
  auto state = state_;
  return post([state, status] { on_exit_requested(state, status); });
}

bool AppHandle::request_restart() const {
  state_->restart_on_exit = true;
  return request_exit(RESTART_STATUS);
}

void fatal(std::string_view message) {
  std::fflush(stdout);
  std::cerr << message << '\n';
  std::cerr.flush();
  os::exit_now(101);
}

}  // namespace velquor::runtime
