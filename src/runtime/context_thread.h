#pragma once
// The generated context is built on a thread of its own with a large stack, while the main
// thread waits.
#include <functional>

#include "context/context.h"

namespace velquor::runtime {

inline constexpr const char* context_thread_name = "generated shell context creation";
inline constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

// Runs make on the context thread and returns its context. A failure inside make ends the
// process with status 101 after "the generated Shell `Context` panicked during creation".
context::Context build_context(const std::function<context::Context()>& make);

}  // namespace velquor::runtime
