#ifndef _WIN32
#include "os/icon.h"

namespace velquor::os {

// Executables carry no icon resource here; the desktop entry names the icon instead.
std::optional<IconBitmaps> load_executable_icon() { return std::nullopt; }

}  // namespace velquor::os
#endif
