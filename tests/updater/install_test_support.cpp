/*
 * Supplies the installation tests with a temporary folder that removes itself, an environment that
 * answers from preset fields while recording each start, and a reader for whole files.
 */
#include "install_test_support.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace velquor::updater {
namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  // mkdtemp overwrites the six X in this buffer, so the path is taken from it afterwards.
  std::string pattern = (fs::temp_directory_path() / "velquor-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::names() const {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(path_)) out.push_back(entry.path().filename().string());
  return out;
}

Result<std::string, std::string> RecordingEnvironment::random_name_chars(std::size_t count) {
  // Two names give the indexes 0, 1, 1, and so on. The counter keeps rising past the end, so it
  // also tells how many draws were made.
  std::string name = random_names.empty() ? std::string(count, 'x')
                                          : random_names[std::min(next_name, random_names.size() - 1)];
  ++next_name;
  return name;
}

std::optional<std::string> RecordingEnvironment::variable(const std::string& name) {
  return name == "SYSTEMROOT" ? system_root : std::nullopt;
}

std::intptr_t RecordingEnvironment::shell_execute(const std::string& program_, const std::string& parameters_) {
  events.push_back("shell");
  program = program_;
  parameters = parameters_;
  program_existed_at_start = fs::exists(program_);
  return shell_result;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace velquor::updater
