#pragma once
// Random bytes from the operating system's cryptographic generator.
#include <cstddef>
#include <string>

#include "base/result.h"

namespace velquor::os {

// ProcessPrng on Windows, getrandom on Linux. The error is the system's text.
Result<std::string, std::string> random_bytes(std::size_t count);

}  // namespace velquor::os
