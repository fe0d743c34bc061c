#pragma once
// One running program per user. A later start brings the running program's window to the front
// and ends with status 0 before anything else of it runs (no window, no update cycle). A program
// that is still coming up, or is ending (a restart, an installer's /R), is waited for, bounded.
#include <chrono>
#include <functional>
#include <optional>

#include "os/instance_lock.h"
#include "runtime/app_handle.h"

namespace velquor::app {

// How long a start waits for a running program to show its window or to end.
inline constexpr std::chrono::seconds kInstancePatience{30};
inline constexpr std::chrono::milliseconds kInstanceRetry{200};

enum class InstanceClaim {
  first,           // this program runs
  raised_running,  // the running one came to the front: end with 0
  gave_up,         // it neither answered nor ended within the patience: end with 0
};

// The decision, apart from the system: try_lock is true once the lock is ours (or cannot be had
// at all: the program then runs as before); raise_running is true once the holder raised its
// window. Tried again every retry until patience has passed.
InstanceClaim claim_instance(const std::function<bool()>& try_lock, const std::function<bool()>& raise_running,
                             std::chrono::milliseconds patience = kInstancePatience,
                             std::chrono::milliseconds retry = kInstanceRetry);

// At the very start of main: the lock, or the end of the process (status 0) when another program
// of this user runs. Nothing when no lock can be had on this system (the program then runs).
std::optional<os::InstanceLock> claim_single_instance_or_exit();

// From here on later starts raise app's main window (once it exists and while the loop runs).
void answer_later_starts(os::InstanceLock& lock, const runtime::AppHandle& app);

}  // namespace velquor::app
