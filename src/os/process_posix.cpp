#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "os/arguments_store.h"
#include "os/process.h"

extern char** environ;

namespace velquor::os {

void capture_arguments(int argc, char** argv) {
  auto& args = captured_arguments();
  args.assign(argv, argv + argc);
}

int spawn_detached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // Nothing but the arguments is chosen: the new process stays in this one's session and process
  // group, so a copy started from a terminal still receives that terminal's Ctrl+C.
  pid_t pid = 0;
  // glibc reports a failed exec (missing file, no permission, unknown format) here.
  int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return rc;
  // Nobody waits for the program; a detached reaper keeps it from lingering as a zombie while
  // this process lives on.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

Result<void, std::string> start_detached(const std::filesystem::path& program,
                                         const std::vector<std::string>& args) {
  int rc = spawn_detached(program.string(), args);
  if (rc != 0) {
    return make_unexpected(std::string(std::strerror(rc)) + " (os error " + std::to_string(rc) + ")");
  }
  return {};
}

void exit_now(int status) { _exit(status); }

}  // namespace velquor::os
#endif
