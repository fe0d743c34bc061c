#pragma once
// The stand-in runtime of the build tree for the programs a test starts, and its log, as written
// to VELQUOR_STANDIN_LOG: "key<TAB>value" lines.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace velquor::windows_tests {

// Programs started from now on use the stand-in runtime, which writes its log to log and plays the
// page script in script (neither when empty).
void use_standin_runtime(const std::filesystem::path& log, const std::filesystem::path& script);

using StandinLog = std::multimap<std::string, std::string>;

// key -> values in the order written.
StandinLog read_log(const std::filesystem::path& file);
// The one value of key, or a text saying there is none or more than one.
std::string only(const StandinLog& log, const std::string& key);
// Every value of key, in order.
std::vector<std::string> all(const StandinLog& log, const std::string& key);

}  // namespace velquor::windows_tests
