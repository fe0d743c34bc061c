#pragma once
// The automatic update cycle: check, download, verify and install without asking anyone, right
// after start-up and then one period after the end of each cycle.
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "runtime/executor.h"
#include "updater/error.h"
#include "updater/install_environment.h"
#include "updater/options.h"
#include "updater/package_buffer.h"
#include "updater/update.h"
#include "updater/updater.h"

namespace velquor::updater {

// Runs run_cycle on the executor at once and then again period after each cycle has ended,
// forever. The wait is a timer, not a sleeping thread. A cycle's failure, even an exception,
// is dropped silently.
void start_update_task(runtime::Executor& executor, std::chrono::milliseconds period,
                       std::function<void()> run_cycle);

// The steps of one cycle, each done elsewhere: build an updater, check, download and verify (with
// progress handlers that do nothing), install (which ends the process when the installer starts).
template <class UpdaterT, class UpdateT, class BytesT = PackageBuffer>
struct UpdateCycleSteps {
  std::function<Result<UpdaterT, UpdaterError>()> build;
  std::function<Result<std::optional<UpdateT>, UpdaterError>(const UpdaterT&)> check;
  std::function<Result<BytesT, UpdaterError>(const UpdaterT&, const UpdateT&)> download;
  std::function<Result<void, UpdaterError>(const UpdaterT&, const UpdateT&, std::string_view)> install;
};

// One cycle. Every outcome ends here: the first failure, or no update, ends the cycle quietly.
// Nothing is kept for the next cycle.
template <class UpdaterT, class UpdateT, class BytesT>
void run_update_cycle(const UpdateCycleSteps<UpdaterT, UpdateT, BytesT>& steps) {
  auto updater = steps.build();
  if (!updater) return;
  auto update = steps.check(*updater);
  if (!update || !update->has_value()) return;
  auto bytes = steps.download(*updater, **update);
  if (!bytes) return;
  (void)steps.install(*updater, **update, std::string_view(*bytes));
}

// This program's cycle: derive and build an updater from the module state, check, download and
// verify with handlers that do nothing, install through env. Every failure ends it quietly.
UpdateCycleSteps<Updater, Update> automatic_cycle_steps(const UpdaterState& state, const UpdaterApp& app,
                                                        InstallEnvironment& env);
void run_update_cycle(const UpdaterState& state, const UpdaterApp& app, InstallEnvironment& env);

}  // namespace velquor::updater
