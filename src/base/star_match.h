#pragma once
// The simplest wildcard: "*" for any run of characters.
#include <string_view>

namespace velquor::base {

// Whole-text match where "*" stands for any run of characters and every other character for itself.
bool star_matches(std::string_view pattern, std::string_view text);

}  // namespace velquor::base
