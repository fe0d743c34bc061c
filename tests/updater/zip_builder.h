#pragma once
// Builds ZIP packages in memory with libzip, including entries no honest packager would write.
#include <string>
#include <vector>

namespace velquor::updater::testing_zip {

struct ZipEntry {
  std::string name;     // as stored; a trailing "/" makes a folder
  std::string content;  // a file's bytes, or a link's target
  bool symlink = false;
};

std::string make_zip(const std::vector<ZipEntry>& entries);

}  // namespace velquor::updater::testing_zip
