#pragma once
// The bridge scripts' view of a platform profile.
#include "bridge/scripts/init_script.h"
#include "platform/types.h"

namespace velquor::modules::core {

inline bridge::ScriptProfile script_profile(const platform::PlatformProfile& profile) {
  return {profile.os_name, "http", profile.path_separator, profile.path_delimiter};
}

}  // namespace velquor::modules::core
