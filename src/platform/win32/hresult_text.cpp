#include "platform/win32/hresult_text.h"

#include <cstdio>

namespace velquor::platform::win32 {

std::string hresult_text(const char* what, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return std::string(what) + " failed (" + code + ")";
}

}  // namespace velquor::platform::win32
