#pragma once
// The generated context is built on a thread of its own with an 8 MiB stack, while the main
// thread waits. Building it constructs every configured value at once (the window records, the
// access table with its hundred keys and label patterns, the permission manifests, the decoded
// icon), nested deeply enough that the main thread's stack cannot be counted on: on Windows it is
// 1 MiB, fixed in the executable. A thread of its own gets the same stack on every system, and a
// failure inside the build ends on it, reported from the main thread as one fatal line.
#include <functional>

#include "context/context.h"

namespace velquor::runtime {

inline constexpr const char* context_thread_name = "generated shell context creation";
inline constexpr std::size_t context_thread_stack = 8 * 1024 * 1024;

// Runs make on the context thread and returns its context. A failure inside make ends the
// process with status 101 after "the generated Shell `Context` panicked during creation".
context::Context build_context(const std::function<context::Context()>& make);

}  // namespace velquor::runtime
