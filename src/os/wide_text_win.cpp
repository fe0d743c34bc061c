/*
 * Converts between UTF-8 and UTF-16 by calling the system twice, once to measure and once to fill.
 */
#ifdef _WIN32
#include <windows.h>

#include "os/wide_text_win.h"

namespace velquor::os {

std::wstring to_wide(std::string_view text) {
  // The system call rejects a zero length, so empty text is answered here.
  if (text.empty()) return {};
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
  return out;
}

std::string to_utf8(std::wstring_view text) {
  if (text.empty()) return {};
  // Lengths differ between encodings: the euro sign is one UTF-16 unit but three bytes. The
  // explicit input length keeps a terminator out of the count.
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                   nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                      nullptr, nullptr);
  return out;
}

}  // namespace velquor::os
#endif
