#pragma once
// What an installation needs from the system, behind one seam so tests can watch the start and
// the exit instead of losing the process, and can make any step fail.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"

namespace velquor::updater {

class InstallEnvironment {
 public:
  virtual ~InstallEnvironment() = default;
  // The system's temporary folder.
  virtual std::filesystem::path temp_dir() = 0;
  // count random characters from A-Z, a-z and 0-9; the error is the system's text.
  virtual Result<std::string, std::string> random_name_chars(std::size_t count) = 0;
  // An environment variable; nothing when unset (on Windows also when it is not valid text).
  virtual std::optional<std::string> variable(const std::string& name) = 0;
  // ShellExecuteW's "open": above 32 when started, else its error code.
  virtual std::intptr_t shell_execute(const std::string& program, const std::string& parameters) = 0;
  // Ends the process with status; the system's version never returns.
  virtual void exit(int status) = 0;
};

// Hands every step to another environment; a wrapper overrides what it adds to.
class ForwardingEnvironment : public InstallEnvironment {
 public:
  explicit ForwardingEnvironment(InstallEnvironment& inner) : inner_(inner) {}
  std::filesystem::path temp_dir() override { return inner_.temp_dir(); }
  Result<std::string, std::string> random_name_chars(std::size_t count) override {
    return inner_.random_name_chars(count);
  }
  std::optional<std::string> variable(const std::string& name) override { return inner_.variable(name); }
  std::intptr_t shell_execute(const std::string& program, const std::string& parameters) override {
    return inner_.shell_execute(program, parameters);
  }
  void exit(int status) override { inner_.exit(status); }

 private:
  InstallEnvironment& inner_;
};

// The real system: os folders and random bytes, the process environment, os::shell_execute_open
// and os::exit_now.
class SystemInstallEnvironment : public InstallEnvironment {
 public:
  std::filesystem::path temp_dir() override;
  Result<std::string, std::string> random_name_chars(std::size_t count) override;
  std::optional<std::string> variable(const std::string& name) override;
  std::intptr_t shell_execute(const std::string& program, const std::string& parameters) override;
  void exit(int status) override;
};

}  // namespace velquor::updater
