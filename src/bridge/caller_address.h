#pragma once
// The address a call comes from (a custom-protocol request's Origin header, or the address sent with
// a message), parsed.
#include <string>
#include <string_view>

#include "base/result.h"
#include "base/url.h"

namespace velquor::bridge {

// base::parse_url of address. A document makes all its calls from one address, and parsing it
// costs more than reading the rest of a small call, so the last address parsed is kept and a copy
// of its parse handed out while the same address comes again.
Result<base::Url, std::string> parse_caller_address(std::string_view address);

}  // namespace velquor::bridge
