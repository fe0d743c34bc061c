/*
 * Starts a program with posix_spawnp, gathers its standard output and error through one pipe, and
 * turns its exit status into success or an error text. The calling thread blocks until the program
 * ends.
 */
#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

extern char** environ;

namespace velquor::devservice {
namespace {

std::string read_all(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return text;
    }
  }
}

}  // namespace

Result<void, std::string> run_program(const std::vector<std::string>& argv) {
  if (argv.empty()) return make_unexpected(std::string("no program to run"));
  int output[2];
  // O_CLOEXEC keeps the child from inheriting the pipe's own descriptors; the copies dup2 makes as
  // 1 and 2 stay open in it.
  if (pipe2(output, O_CLOEXEC) != 0) return make_unexpected(fmt::format("pipe: {}", std::strerror(errno)));

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, output[1], 2);

  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t child = 0;
  int spawned = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end must go, or read_all would wait forever for the end of the output.
  close(output[1]);
  if (spawned != 0) {
    close(output[0]);
    return make_unexpected(fmt::format("cannot start {}: {}", argv[0], std::strerror(spawned)));
  }
  // Read before waiting: a child with more output than the pipe holds would block, and waitpid
  // with it.
  std::string text = read_all(output[0]);
  close(output[0]);

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return make_unexpected(fmt::format("waiting for {}: {}", argv[0], std::strerror(errno)));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  // A child ended by a signal has no exit code and is reported as -1.
  return make_unexpected(fmt::format("{} failed (status {}): {}", argv[0],
                                     WIFEXITED(status) ? WEXITSTATUS(status) : -1, text));
}

}  // namespace velquor::devservice
