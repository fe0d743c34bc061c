#pragma once
// The custom-protocol transport: the "ipc" scheme handler of one web view.
#include <memory>

#include "bridge/endpoint.h"
#include "platform/types.h"
#include "runtime/app.h"

namespace velquor::bridge {

// Answers OPTIONS preflights, refuses other methods than POST, parses POST requests into bridge
// requests and answers them over HTTP (or not at all when a request's invoke key is not
// endpoint's).
platform::SchemeHandler make_ipc_scheme_handler(runtime::AppHandle app, std::shared_ptr<const Endpoint> endpoint);

}  // namespace velquor::bridge
