#include "standin_log.h"

#include <sstream>

#include "program_session.h"

namespace velquor::windows_tests {

void use_standin_runtime(const std::filesystem::path& log, const std::filesystem::path& script) {
  SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", windows_path(VELQUOR_STANDIN_FOLDER).c_str());
  // A null value deletes the variable, so a path set by an earlier call does not reach the next
  // program.
  SetEnvironmentVariableW(L"VELQUOR_STANDIN_LOG", log.empty() ? nullptr : log.c_str());
  SetEnvironmentVariableW(L"VELQUOR_STANDIN_SCRIPT", script.empty() ? nullptr : script.c_str());
}

StandinLog read_log(const std::filesystem::path& file) {
  StandinLog log;
  std::istringstream lines(read_file(file));
  std::string line;
  while (std::getline(lines, line)) {
    auto tab = line.find('\t');
    // Splits at the first tab, so later tabs stay in the value; a line without one is skipped.
    // Equal keys keep their insertion order.
    if (tab != std::string::npos) log.emplace(line.substr(0, tab), line.substr(tab + 1));
  }
  return log;
}

std::string only(const StandinLog& log, const std::string& key) {
  auto [first, last] = log.equal_range(key);
  if (first == last) return "<missing " + key + ">";
  return std::next(first) == last ? first->second : "<more than one " + key + ">";
}

std::vector<std::string> all(const StandinLog& log, const std::string& key) {
  std::vector<std::string> values;
  auto [first, last] = log.equal_range(key);
  for (auto it = first; it != last; ++it) values.push_back(it->second);
  return values;
}

}  // namespace velquor::windows_tests
