#pragma once
// Custom schemes of a web view: requests from the engine become SchemeRequests for the shell's
// handler, and its answer (from any thread, at most once) becomes the engine's response.
#include <string>

#include <webkit2/webkit2.h>

#include "platform/gtk/loop_access.h"
#include "platform/types.h"

namespace velquor::platform::gtk {

// Registers scheme on context as a secure, CORS-enabled scheme answered by handler. Requests that
// arrive after owner has expired fail; answers that arrive after it are dropped.
void register_scheme(WebKitWebContext* context, const std::string& scheme, SchemeHandler handler,
                     std::weak_ptr<int> owner, LoopAccess loop);

}  // namespace velquor::platform::gtk
