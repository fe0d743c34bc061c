#pragma once
// UTF-8 <-> UTF-16 for the Win32 backend (the os layer's conversions).
#include "os/wide_text_win.h"

namespace velquor::platform::win32 {

using os::to_utf8;
using os::to_wide;

}  // namespace velquor::platform::win32
