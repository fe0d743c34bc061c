#pragma once
// JSON from outside the program (page requests and messages, endpoint answers). Parsing is linear
// in the text, and nesting is bounded so that every later copy, comparison or write of the value
// stays shallow: a hostile document cannot exhaust a thread's stack or stall the loop.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"

namespace velquor::base {

// Deeper than any answer or argument the program reads, shallow enough for a 1 MiB stack.
inline constexpr std::size_t json_input_max_depth = 128;

// The value of text; members keep their order, and a repeated member keeps its first place with
// its last value. The error is the reader's description ("syntax error while parsing value - ...",
// "nesting deeper than 128 levels", "more than 100000 values"). max_values bounds the values of
// the whole document (every array, object, member value and item counts), and so the memory its
// value takes: a value costs several times its text when the elements are tiny.
Result<Json, std::string> parse_json_input(std::string_view text,
                                           std::size_t max_depth = json_input_max_depth,
                                           std::size_t max_values = SIZE_MAX);

}  // namespace velquor::base
