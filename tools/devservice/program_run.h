#pragma once
// Runs a helper program (minisign) to completion without a shell in between.
#include <string>
#include <vector>

#include "base/result.h"

namespace velquor::devservice {

// Runs argv[0] (searched on PATH) with standard input from /dev/null; on a non-zero exit or a
// failed start the error holds the program's output and status.
Result<void, std::string> run_program(const std::vector<std::string>& argv);

}  // namespace velquor::devservice
