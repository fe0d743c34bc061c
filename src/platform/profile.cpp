/*
 * Fills each profile by position, so both lists must keep the order in which PlatformProfile
 * declares its string fields.
 */
#include "platform/profile.h"

namespace velquor::platform {

PlatformProfile PlatformProfile::for_windows() {
  return {"windows", "http://ipc.localhost/", "http://shell.localhost/", "\\", ";", "windows",
          "x86_64", "nsis"};
}

PlatformProfile PlatformProfile::for_linux() {
  return {"linux", "ipc://localhost/", "shell://localhost/", "/", ":", "linux", "x86_64", "deb"};
}

}  // namespace velquor::platform
