/*
 * Launches the executable again, then flushes the open C output streams and ends this process,
 * whether or not the launch worked.
 */
#include "runtime/relaunch.h"

#include <cstdio>

#include "os/folders.h"
#include "os/process.h"

namespace velquor::runtime {

void relaunch_and_exit(const std::vector<std::string>& args) {
  if (auto program = os::executable_path()) {
    std::vector<std::string> rest;
    // The first argument is the program path; the check keeps begin() + 1 valid for an empty list.
    if (!args.empty()) rest.assign(args.begin() + 1, args.end());
    (void)os::start_detached(*program, rest);
  }
  std::fflush(nullptr);
  os::exit_now(0);
}

}  // namespace velquor::runtime
