#pragma once
// The per-run invoke key every page request must carry.
#include <string>

#include "base/result.h"

namespace velquor::bridge {

// 16 bytes of the system's cryptographic generator in Z85: 20 characters, no quote or backslash.
// The error is the generator's text.
Result<std::string, std::string> make_invoke_key();

}  // namespace velquor::bridge
