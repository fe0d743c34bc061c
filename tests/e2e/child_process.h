#pragma once
// A program started by a test, with its standard error kept in a file; killed when dropped.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace velquor::e2e {

class ChildProcess {
 public:
  // Starts program with args; env entries are added to (or replace) the test's environment.
  // Standard output and error go to output_file.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, std::filesystem::path output_file);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The exit status once the program has ended within timeout (128 + n for signal n).
  std::optional<int> wait(std::chrono::milliseconds timeout);
  bool running();
  void interrupt();  // SIGINT
  // What the program wrote so far.
  std::string output() const;

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path output_file_;
};

// Polls condition every 100 ms until it holds or timeout passes.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    struct timespec pause{0, 100'000'000};
    nanosleep(&pause, nullptr);
  }
}

// Runs a command line through /bin/sh and returns its standard output.
std::string shell_output(const std::string& command);

}  // namespace velquor::e2e
