// Letters and digits of any script, by Unicode's own properties.
#pragma once

namespace velquor {

// True for a code point with Unicode's Alphabetic property or a numeric general category (Nd, Nl,
// No), as the Unicode Character Database the program was built from lists them.
bool is_alphanumeric(char32_t c);

}  // namespace velquor
