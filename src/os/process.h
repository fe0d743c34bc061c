#pragma once
// Starting and ending processes.
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.h"

namespace velquor::os {

// Command-line arguments of this process, program path first, as captured at start-up.
void capture_arguments(int argc, char** argv);
const std::vector<std::string>& arguments();

// Starts program with args (not including the program itself), detached: not waited for, with
// the environment, working folder and standard handles inherited.
Result<void, std::string> start_detached(const std::filesystem::path& program,
                                         const std::vector<std::string>& args);

// Ends the process at once with status; nothing else runs.
[[noreturn]] void exit_now(int status);

}  // namespace velquor::os
