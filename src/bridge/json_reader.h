#pragma once
// The page's JSON as the bridge reads it, with short reader descriptions of what went wrong.
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace velquor::bridge {

// Parses page text, linear in its length and nesting at most 128 levels deep; the error is the
// reader's description ("syntax error while parsing value - ...").
Result<Json, std::string> parse_json(std::string_view text);

// A page's text as error texts quote it: a page may send megabytes of command name or value, and
// echoing them back whole would cost the loop that much again for every call. At most 256 bytes,
// cut between characters, then "…".
std::string shown_text(std::string_view text);

// What a value is, as type errors name it: null, boolean `true`, integer `5`,
// floating point `1.5`, string "a", sequence, map.
std::string describe_value(const Json& value);

// "invalid type: {describe_value(value)}, expected {expected}".
std::string invalid_type(const Json& value, std::string_view expected);

}  // namespace velquor::bridge
