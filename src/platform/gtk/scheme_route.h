#pragma once
// Custom schemes of a web view: requests from the engine become SchemeRequests for the shell's
// handler, and its answer (from any thread, at most once) becomes the engine's response.
#include <string>

#include <webkit2/webkit2.h>

#include "platform/loop_access.h"
#include "platform/types.h"

namespace velquor::platform::gtk {

// Registers scheme on context as a secure, CORS-enabled scheme answered by handler. owner watches
// the web view the scheme serves: the context (and so the route) may outlive it, so requests that
// arrive after it has gone fail, and answers that arrive after it are dropped.
void register_scheme(WebKitWebContext* context, const std::string& scheme, SchemeHandler handler,
                     LivenessWatch owner, LoopAccess loop);

}  // namespace velquor::platform::gtk
