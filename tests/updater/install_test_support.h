#pragma once
// A scratch folder and an installation environment that records instead of starting and exiting.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "updater/install_environment.h"

namespace velquor::updater {

// The text a failed start with system error code gives: Windows' own wording for the code (which
// Wine words its own way), or the wording of Windows that other systems answer with.
std::string os_error_text(int code, const std::string& windows_wording);

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::filesystem::path& path() const { return path_; }
  // Every entry directly inside, by name.
  std::vector<std::string> names() const;

 private:
  std::filesystem::path path_;
};

struct RecordingEnvironment : InstallEnvironment {
  std::filesystem::path temp;
  std::vector<std::string> random_names;  // handed out in order, then the last one again
  std::size_t next_name = 0;
  std::optional<std::string> system_root;
  std::intptr_t shell_result = 42;

  std::vector<std::string> events;  // "shell", "exit 0", "before_exit" in the order they happened
  std::string program;
  std::string parameters;
  bool program_existed_at_start = false;

  std::filesystem::path temp_dir() override { return temp; }
  Result<std::string, std::string> random_name_chars(std::size_t count) override;
  std::optional<std::string> variable(const std::string& name) override;
  std::intptr_t shell_execute(const std::string& program, const std::string& parameters) override;
  void exit(int status) override { events.push_back("exit " + std::to_string(status)); }
};

std::string read_file(const std::filesystem::path& path);

}  // namespace velquor::updater
