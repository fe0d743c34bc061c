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

#ifndef _WIN32
// The same start for callers that need the cause: 0 when started, else the errno of the failure.
int spawn_detached(const std::string& program, const std::vector<std::string>& args);
#endif

// Ends the process at once with status; nothing else runs.
[[noreturn]] void exit_now(int status);

}  // namespace velquor::os
