#include "runtime/context_thread.h"

#include <optional>

#include "os/thread.h"
#include "runtime/app.h"

namespace velquor::runtime {

context::Context build_context(const std::function<context::Context()>& make) {
  std::optional<context::Context> built;
  auto started = os::run_on_thread(context_thread_name, context_thread_stack, [&] {
    try {
      built = make();
    } catch (...) {
      // Reported below, on the main thread, as the context thread's fatal end.
    }
  });
  if (!started) fatal("unable to create thread with 8MiB stack: " + started.error());
  if (!built) fatal("the generated Shell `Context` panicked during creation");
  return std::move(*built);
}

}  // namespace velquor::runtime
