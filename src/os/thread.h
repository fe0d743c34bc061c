#pragma once
// A named thread with a chosen stack size, joined before returning.
#include <cstddef>
#include <functional>
#include <string>

#include "base/result.h"

namespace velquor::os {

// Runs body on a new thread named name (truncated where the system limits names) with a stack of
// stack_size bytes and waits for it. The error is the system's text when the thread cannot start.
Result<void, std::string> run_on_thread(const std::string& name, std::size_t stack_size,
                                        const std::function<void()>& body);

}  // namespace velquor::os
