#pragma once
// JSON from outside the program, read the way the program reads it before looking inside.
#include <optional>
#include <string_view>

#include "base/json.h"

namespace velquor::fuzz {

// The value of text, or nothing when it is not JSON.
std::optional<Json> outside_json(std::string_view text);

}  // namespace velquor::fuzz
