#include "updater/cycle.h"

#include <memory>

#include "updater/check.h"
#include "updater/download.h"
#include "updater/install_update.h"

namespace velquor::updater {
namespace {

// Owned by the closures waiting on the executor; lives as long as the executor keeps one.
struct UpdateTask : std::enable_shared_from_this<UpdateTask> {
  runtime::Executor& executor;
  std::chrono::milliseconds period;
  std::function<void()> run_cycle;

  UpdateTask(runtime::Executor& executor, std::chrono::milliseconds period, std::function<void()> run_cycle)
      : executor(executor), period(period), run_cycle(std::move(run_cycle)) {}

  void run() {
    try {
      run_cycle();
    } catch (...) {
      // Nothing the cycle does is reported: the next attempt is one period later.
    }
    executor.spawn_after(period, [self = shared_from_this()] { self->run(); });
  }
};

}  // namespace

void start_update_task(runtime::Executor& executor, std::chrono::milliseconds period,
                       std::function<void()> run_cycle) {
  auto task = std::make_shared<UpdateTask>(executor, period, std::move(run_cycle));
  executor.spawn([task] { task->run(); });
}

UpdateCycleSteps<Updater, Update> automatic_cycle_steps(const UpdaterState& state, const UpdaterApp& app,
                                                        InstallEnvironment& env) {
  UpdateCycleSteps<Updater, Update> steps;
  steps.build = [&state, &app] { return derive_builder(state, app).build(); };
  steps.check = [](const Updater& updater) { return check_for_update(updater); };
  steps.download = [](const Updater&, const Update& update) {
    return download_update(update, [](std::size_t, std::optional<std::uint64_t>) {}, [] {});
  };
  steps.install = [&env](const Updater&, const Update& update, std::string_view bytes) {
    return install_update(update, bytes, env);
  };
  return steps;
}

void run_update_cycle(const UpdaterState& state, const UpdaterApp& app, InstallEnvironment& env) {
  run_update_cycle(automatic_cycle_steps(state, app, env));
}

}  // namespace velquor::updater
