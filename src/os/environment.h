#pragma once
// The process environment and files opened the way the system spells paths.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace velquor::os {

// An environment variable as UTF-8 text; nothing when unset (on Windows also when its value is
// not valid UTF-16).
std::optional<std::string> environment_variable(const std::string& name);

// fopen for binary writing; with must_be_new the file must not exist yet ("wbx"). Null with
// errno set on failure.
std::FILE* open_file_for_writing(const std::filesystem::path& path, bool must_be_new);

}  // namespace velquor::os
