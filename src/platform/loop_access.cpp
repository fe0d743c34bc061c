/*
 * Ends the process through abort, so no destructors or atexit handlers run.
 */
#include "platform/loop_access.h"

#include <cstdio>
#include <cstdlib>

namespace velquor::platform {

void loop_thread_violation(const char* what) {
  std::fprintf(stderr, "loop thread only: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace velquor::platform
