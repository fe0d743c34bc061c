#pragma once
// Standard base64 (RFC 4648, with padding) with exact error texts.
#include <string>
#include <string_view>

#include "base/result.h"

namespace velquor::base {

std::string base64_encode(std::string_view bytes);
// Errors: "Invalid symbol {}, offset {}." (byte value in decimal, offset), "Invalid input length:
// {}", "Invalid last symbol {}, offset {}." or "Invalid padding".
Result<std::string, std::string> base64_decode(std::string_view text);

}  // namespace velquor::base
