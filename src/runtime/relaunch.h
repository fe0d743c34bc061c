#pragma once
// Starting a new copy of the program with this process's arguments, then ending this one.
#include <string>
#include <vector>

namespace velquor::runtime {

// Starts the running executable (links followed) with args minus the program path, not waited
// for; a failure to find or start it is ignored. Then ends the process with status 0.
[[noreturn]] void relaunch_and_exit(const std::vector<std::string>& args);

}  // namespace velquor::runtime
