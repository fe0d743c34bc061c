#pragma once
// The "process" module: a page ends the program with a status of its choice, or restarts it.
#include "runtime/module.h"

namespace velquor::process {

// exit {"code": i32}: asks the loop to end with code, answers null; a loop that no longer runs
// means clean-up and ending at once, unanswered.
// restart: sets restart_on_exit and asks the loop to end, answers null; a loop that no longer
// runs means clean-up and re-launching at once, unanswered.
runtime::Module process_module();

}  // namespace velquor::process
