#pragma once
// Standard HTTP reason phrases.
#include <string_view>

namespace velquor::base {

// "Not Found" for 404; "<unknown status code>" for codes without a standard phrase.
std::string_view reason_phrase(int status);

}  // namespace velquor::base
