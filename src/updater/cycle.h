#pragma once
// The automatic update cycle: check, download, verify and install without asking anyone, right
// after start-up and then one period after the end of each cycle.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"
#include "runtime/executor.h"
#include "updater/error.h"
#include "updater/install_environment.h"
#include "updater/package_buffer.h"
#include "updater/settings.h"
#include "updater/update.h"
#include "updater/update_log.h"
#include "updater/updater.h"

namespace velquor::updater {

// Where a cycle's outcomes go, one line each (the program's UpdateLog); never the console.
using CycleReport = std::function<void(std::string_view line)>;

// Runs run_cycle on the executor at once and then again period after each cycle has ended,
// forever. The wait is a timer, not a sleeping thread. A cycle that ends by an exception is
// reported and followed by the next one as any other. A cycle still running after cycle_limit is
// told to stop through its stop token (reported too), so that no request can hold back the next.
void start_update_task(runtime::Executor& executor, std::chrono::milliseconds period,
                       std::chrono::milliseconds cycle_limit, std::function<void(std::stop_token)> run_cycle,
                       CycleReport report = {});

// The steps of one cycle, each done elsewhere: build an updater, check, download and verify (with
// progress handlers that do nothing), install (which ends the process when the installer starts).
template <class UpdaterT, class UpdateT, class BytesT = PackageBuffer>
struct UpdateCycleSteps {
  std::function<Result<UpdaterT, UpdaterError>()> build;
  std::function<Result<std::optional<UpdateT>, UpdaterError>(const UpdaterT&)> check;
  // Why an offered update is not to be installed now (a version that failed lately), if it is not.
  std::function<std::optional<std::string>(const UpdateT&)> hold;
  std::function<Result<BytesT, UpdaterError>(const UpdaterT&, const UpdateT&)> download;
  std::function<Result<void, UpdaterError>(const UpdaterT&, const UpdateT&, std::string_view)> install;
};

// One cycle. Every outcome ends here and is reported: the first failure, or no update, ends the
// cycle. Nothing is kept for the next cycle.
template <class UpdaterT, class UpdateT, class BytesT>
void run_update_cycle(const UpdateCycleSteps<UpdaterT, UpdateT, BytesT>& steps, const CycleReport& report) {
  auto say = [&](const std::string& line) {
    if (report) report(line);
  };
  auto updater = steps.build();
  if (!updater) return say("update check failed: " + updater.error().text());
  auto update = steps.check(*updater);
  if (!update) return say("update check failed: " + update.error().text());
  if (!update->has_value()) return say("update check: nothing new");
  const std::string version = "version " + (*update)->version;
  say("update check: " + version + " offered");
  if (steps.hold) {
    if (auto reason = steps.hold(**update)) return say("update not installed: " + *reason);
  }
  auto bytes = steps.download(*updater, **update);
  if (!bytes) return say("download of " + version + " refused: " + bytes.error().text());
  const std::string_view package(*bytes);
  say("downloaded " + version + ": " + std::to_string(package.size()) + " bytes, signature verified");
  auto installed = steps.install(*updater, **update, package);
  if (!installed) return say("installation of " + version + " failed: " + installed.error().text());
}

// This program's cycle: derive and build an updater from the settings, check, download and
// verify with handlers that do nothing, install through env; stop ends the request in flight.
// Every outcome goes to log, the start of an installer too (the last line before the process ends).
void run_update_cycle(const std::shared_ptr<const UpdaterSettings>& settings, InstallEnvironment& env,
                      UpdateLog& log, std::stop_token stop = {});

}  // namespace velquor::updater
