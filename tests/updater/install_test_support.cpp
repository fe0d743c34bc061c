#include "install_test_support.h"

#include "os/shell_execute.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace velquor::updater {
namespace fs = std::filesystem;

std::string os_error_text(int code, const std::string& windows_wording) {
#ifdef _WIN32
  (void)windows_wording;
  const std::string wording = os::system_error_message(code);
#else
  const std::string& wording = windows_wording;
#endif
  return wording + " (os error " + std::to_string(code) + ")";
}

// A new folder of its own under the system's temporary folder, on either system.
ScratchFolder::ScratchFolder() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = fs::temp_directory_path() / ("velquor-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no scratch folder could be made");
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
