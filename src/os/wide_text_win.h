#pragma once
// UTF-8 <-> UTF-16 for the Windows calls of this folder (Windows only).
#ifdef _WIN32
#include <string>
#include <string_view>

namespace velquor::os {

// Invalid input becomes U+FFFD.
std::wstring to_wide(std::string_view text);
std::string to_utf8(std::wstring_view text);

}  // namespace velquor::os
#endif
