#pragma once
// A saved download's file: written under a temporary name beside the place the user chose, and
// moved there only once it is complete, so the chosen name never holds half a file.
#include <filesystem>
#include <string>

#include "base/result.h"

namespace velquor::platform {

// The hidden name in target's folder the download is written to: ".<name>.velquor-part".
std::filesystem::path download_part_path(const std::filesystem::path& target);

// Moves the complete part onto target, replacing a file there (the dialog asked the user about
// it). A part that cannot be moved is removed; the error names why.
Result<void, std::string> complete_download(const std::filesystem::path& part, const std::filesystem::path& target);

// Removes what a failed or cancelled download left under part; nothing there is no error.
void discard_download(const std::filesystem::path& part);

}  // namespace velquor::platform
