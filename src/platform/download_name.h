#pragma once
// The name a download is offered under in the Save dialog: what the page or its server suggested,
// made into one plain file name that is safe on every system the shell runs on.
#include <string>
#include <string_view>

#include "base/result.h"

namespace velquor::platform {

// The suggested name reduced to its last component, without control, bidirectional-override or
// reserved characters (those become "_"), leading or trailing dots and spaces, or a Windows
// device name ("CON", "nul.txt" become "_CON", "_nul.txt"); at most 200 bytes, cut before the
// extension; "download" when nothing is left. A name whose type runs or opens something when
// the user opens it (programs, scripts, installers, shortcuts) is refused with the reason.
Result<std::string, std::string> safe_download_name(std::string_view suggested);

}  // namespace velquor::platform
