#pragma once
// Where capture_arguments keeps the command line; each system's capture fills it its own way.
#include <string>
#include <vector>

namespace velquor::os {

std::vector<std::string>& captured_arguments();

}  // namespace velquor::os
