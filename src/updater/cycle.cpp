#include "updater/cycle.h"

#include <atomic>
#include <exception>
#include <memory>

#include <fmt/format.h>

#include "os/memory.h"
#include "updater/check.h"
#include "updater/download.h"
#include "updater/install_update.h"
#include "updater/update_history.h"

namespace velquor::updater {
namespace {

// Owned by the closures waiting on the executor; lives as long as the executor keeps one.
struct UpdateTask : std::enable_shared_from_this<UpdateTask> {
  runtime::Executor& executor;
  std::chrono::milliseconds period;
  std::chrono::milliseconds cycle_limit;
  std::function<void(std::stop_token)> run_cycle;
  CycleReport report;

  // One cycle's stop, kept by the timer that may pull it.
  struct Running {
    std::stop_source stop;
    std::atomic<bool> over = false;
  };

  UpdateTask(runtime::Executor& executor, std::chrono::milliseconds period, std::chrono::milliseconds cycle_limit,
             std::function<void(std::stop_token)> run_cycle, CycleReport report)
      : executor(executor),
        period(period),
        cycle_limit(cycle_limit),
        run_cycle(std::move(run_cycle)),
        report(std::move(report)) {}

  void run() {
    auto running = std::make_shared<Running>();
    executor.spawn_after(cycle_limit, [self = shared_from_this(), running] {
      if (running->over) return;
      self->tell(fmt::format("update cycle stopped: still running after {:g} seconds",
                             std::chrono::duration<double>(self->cycle_limit).count()));
      running->stop.request_stop();
    });
    // The next attempt is one period later whatever happened: the task never ends by a failure.
    try {
      run_cycle(running->stop.get_token());
    } catch (const std::exception& e) {
      tell(std::string("update cycle ended by an unexpected error: ") + e.what());
    } catch (...) {
      tell("update cycle ended by an unexpected error");
    }
    running->over = true;
    executor.spawn_after(period, [self = shared_from_this()] { self->run(); });
  }

  void tell(const std::string& line) noexcept {
    try {
      if (report) report(line);
    } catch (...) {
      // A trace that cannot be kept must not stop the updates.
    }
  }
};

// The system's environment, except that the start of an installer is written to the trace first:
// the process ends right after, before the cycle could say anything.
class TracedEnvironment : public ForwardingEnvironment {
 public:
  TracedEnvironment(InstallEnvironment& inner, UpdateLog& log) : ForwardingEnvironment(inner), log_(log) {}
  std::intptr_t shell_execute(const std::string& program, const std::string& parameters) override {
    const std::intptr_t result = ForwardingEnvironment::shell_execute(program, parameters);
    if (result > 32) log_.write("installer started: " + program);
    return result;
  }

 private:
  UpdateLog& log_;
};

}  // namespace

void start_update_task(runtime::Executor& executor, std::chrono::milliseconds period,
                       std::chrono::milliseconds cycle_limit, std::function<void(std::stop_token)> run_cycle,
                       CycleReport report) {
  auto task = std::make_shared<UpdateTask>(executor, period, cycle_limit, std::move(run_cycle), std::move(report));
  executor.spawn([task] { task->run(); });
}

void run_update_cycle(const std::shared_ptr<const UpdaterSettings>& settings, InstallEnvironment& env,
                      UpdateLog& log, std::stop_token stop) {
  TracedEnvironment traced(env, log);
  UpdateCycleSteps<Updater, Update> steps;
  steps.build = [&settings, &log] {
    auto updater = derive_builder(settings).build();
    if (updater) updater->trace = [&log](std::string_view line) { log.write(line); };
    return updater;
  };
  steps.check = [&stop](const Updater& updater) { return check_for_update(updater, stop); };
  steps.hold = [history = UpdateHistory(settings->program.data_dir)](const Update& update) {
    auto offered = base::parse_version(update.version);
    return offered ? history.holds_back(*offered, UpdateHistory::Clock::now()) : std::nullopt;
  };
  steps.download = [&stop](const Updater& updater, const Update& update) {
    return download_update(updater, update, [](std::size_t, std::optional<std::uint64_t>) {}, [] {}, stop);
  };
  steps.install = [&traced](const Updater& updater, const Update& update, std::string_view bytes) {
    return install_update(updater, update, bytes, traced);
  };
  run_update_cycle(steps, [&log](std::string_view line) { log.write(line); });
  // The cycle's answer and package are gone; their memory goes back to the system for the hours
  // until the next cycle.
  os::return_free_memory();
}

}  // namespace velquor::updater
