#pragma once
// A folder that only the current user can open: where the updater writes an installer before it
// starts it, so that no other account can read or replace it in between.
#include <filesystem>
#include <string>

#include "base/result.h"

namespace velquor::os {

// Creates folder, which the current user alone may list, read, write and enter (POSIX mode 0700;
// on Windows a protected access list with one entry, the user's). True when created, false when
// something of that name exists already; the error is the system's text.
Result<bool, std::string> create_private_folder(const std::filesystem::path& folder);

}  // namespace velquor::os
