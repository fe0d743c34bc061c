/*
 * Decides whether this start may go on as the running program. The claim loop alternates between
 * trying the lock and asking its holder to show its window; the process then ends unless the lock
 * was taken or cannot be had at all. The program that holds the lock answers such requests by
 * posting the raise to its loop and waiting a short time for the result.
 */
#include "app/single_instance.h"

#include <cstdio>
#include <future>
#include <memory>
#include <thread>

#include "context/build_settings.h"
#include "os/process.h"
#include "updater/update_history.h"

namespace velquor::app {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kMainWindow = "main";
// A loop that does not get to the request in this time is taken to be ending.
constexpr std::chrono::seconds kRaiseAnswerTime{2};

std::filesystem::path lock_fallback_dir() {
  return updater::program_data_dir(context::build::app_identifier);
}

}  // namespace

InstanceClaim claim_instance(const std::function<bool()>& try_lock, const std::function<bool()>& raise_running,
                             std::chrono::milliseconds patience, std::chrono::milliseconds retry) {
  const auto deadline = Clock::now() + patience;
  for (;;) {
    if (try_lock()) return InstanceClaim::first;
    if (raise_running()) return InstanceClaim::raised_running;
    // Checked after both attempts, so even zero patience tries each once; a slow call or the last
    // sleep may run past the deadline.
    if (Clock::now() >= deadline) return InstanceClaim::gave_up;
    std::this_thread::sleep_for(retry);
  }
}

std::optional<os::InstanceLock> claim_single_instance_or_exit() {
  const std::string_view identifier = context::build::app_identifier;
  const auto fallback = lock_fallback_dir();
  std::optional<os::InstanceLock> lock;
  bool unlockable = false;
  auto try_lock = [&] {
    auto taken = os::InstanceLock::try_acquire(identifier, fallback);
    if (!taken) {
      // An error means no lock can be had, unlike an empty result, which leaves the loop trying.
      // Returning true ends it as first.
      unlockable = true;
      return true;
    }
    lock = std::move(*taken);
    return lock.has_value();
  };
  auto raise_running = [&] { return os::ask_running_instance_to_raise(identifier, fallback); };
  switch (claim_instance(try_lock, raise_running)) {
    case InstanceClaim::first:
      if (unlockable) return std::nullopt;
      return lock;
    case InstanceClaim::raised_running:
      break;
    case InstanceClaim::gave_up:
      std::fputs("another Velquor of this user is running but neither showed its window nor ended\n", stderr);
      break;
  }
  std::fflush(nullptr);
  os::exit_now(0);
}

void answer_later_starts(os::InstanceLock& lock, const runtime::AppHandle& app) {
  lock.serve_raise_requests([app] {
    // Shared with the posted task, which may still run after the wait below has timed out and then
    // needs a live promise to set.
    auto raised = std::make_shared<std::promise<bool>>();
    auto answer = raised->get_future();
    if (!app.post([app, raised] { raised->set_value(app.backend().raise_window(kMainWindow)); })) return false;
    return answer.wait_for(kRaiseAnswerTime) == std::future_status::ready && answer.get();
  });
}

}  // namespace velquor::app
