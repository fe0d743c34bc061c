#pragma once
// A release folder made by scripts/release (release.json beside the packages it names), offered
// by the service as if it were the maker's download site.
#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace velquor::devservice {

struct ReleaseFolderAnswer {
  nlohmann::ordered_json answer;  // release.json with every package URL pointing at the service
  std::set<std::string> packages;  // the file names those URLs now name, all in the folder
};

// Reads <folder>/release.json and points each "url" (top level and per platform) at
// <origin>/packages/<the URL's last path segment>. Fails when release.json is missing or not a
// JSON object, or names a file the folder does not hold.
Result<ReleaseFolderAnswer, std::string> read_release_folder(const std::filesystem::path& folder,
                                                             const std::string& origin);

}  // namespace velquor::devservice
