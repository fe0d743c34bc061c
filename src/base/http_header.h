#pragma once
// HTTP header names and values as the wire allows them.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ascii.h"

namespace velquor::base {

// token characters only, at least one.
bool is_valid_header_name(std::string_view name);
// A field value as HTTP allows it: visible ASCII, space, tab and obs-text (0x80..0xFF); no other
// control byte and no DEL.
bool is_valid_header_value(std::string_view value);
// Only visible ASCII (0x21..0x7E), blank and tab: what a header "string" value may hold.
bool is_visible_ascii(std::string_view value);

// Header fields in the order they arrived, names as written.
using HeaderList = std::vector<std::pair<std::string, std::string>>;
// The first value of the header named name (compared without regard to case), or nullptr.
const std::string* find_header(const HeaderList& headers, std::string_view name);

}  // namespace velquor::base
