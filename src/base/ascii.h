#pragma once
// Letter case of the ASCII words that protocols, file types and settings are made of. The C
// library's tolower follows the user's locale, which GTK sets: in some of them 'I' is no 'i'.
#include <string>
#include <string_view>

namespace velquor::base {

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// text with its ASCII capitals made small; every other byte as it is.
std::string ascii_lowered(std::string_view text);

// Equal when ASCII letters are compared without regard to case.
bool iequals(std::string_view a, std::string_view b);
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);

}  // namespace velquor::base
