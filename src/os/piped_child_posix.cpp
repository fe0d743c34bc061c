#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "os/piped_child.h"

extern char** environ;

namespace velquor::os {
namespace {

// A body crosses in chunks of up to a MiB: buffers that hold one spare most of the switches
// between the two processes.
constexpr int kConnectionBuffer = 1024 * 1024;

void close_quietly(int fd) {
  if (fd >= 0) close(fd);
}

std::string describe_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? std::string() : "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace

Result<std::unique_ptr<PipedChild>, int> PipedChild::start(const std::string& program, const SharedRegion* shared) {
  // One socket pair rather than two pipes: this side writes with MSG_NOSIGNAL, so a child that is
  // gone is an error here, not a SIGPIPE that ends the program.
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return make_unexpected(errno);
  int wake[2];
  if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    const int error = errno;
    close(ends[0]);
    close(ends[1]);
    return make_unexpected(error);
  }
  for (int end : ends) {
    setsockopt(end, SOL_SOCKET, SO_SNDBUF, &kConnectionBuffer, sizeof kConnectionBuffer);
    setsockopt(end, SOL_SOCKET, SO_RCVBUF, &kConnectionBuffer, sizeof kConnectionBuffer);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 leaves the copies open across exec; everything else of this process stays behind.
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  if (shared) posix_spawn_file_actions_adddup2(&actions, shared->fd(), kSharedRegionFd);
  posix_spawn_file_actions_addclosefrom_np(&actions, shared ? kSharedRegionFd + 1 : STDERR_FILENO + 1);
  // A process group of its own: what the child starts in turn (the system's proxy resolver) is
  // killed with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  // glibc reports a failed exec (missing file, no permission, unknown format) here.
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(ends[1]);
  if (spawned != 0) {
    close(ends[0]);
    close(wake[0]);
    close(wake[1]);
    return make_unexpected(spawned);
  }
  return std::unique_ptr<PipedChild>(new PipedChild(pid, ends[0], wake[0], wake[1]));
}

PipedChild::PipedChild(int pid, int connection, int wake_read, int wake_write)
    : pid_(pid), connection_(connection), wake_read_(wake_read), wake_write_(wake_write) {}

PipedChild::~PipedChild() {
  if (!reaped_) kill();
  close_quietly(connection_);
  close_quietly(wake_read_);
  close_quietly(wake_write_);
}

PipedChild::Read PipedChild::read(char* data, std::size_t size) {
  while (size > 0) {
    // What has arrived is taken without waiting; only an empty connection is waited on, together
    // with the wake pipe.
    ssize_t n = recv(connection_, data, size, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready[2] = {{connection_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
      const int polled = poll(ready, 2, -1);
      if (polled < 0 && errno != EINTR) return Read::failed;
      if (polled > 0 && ready[1].revents != 0) return Read::woken;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == ECONNRESET ? Read::ended : Read::failed;
    if (n == 0) return Read::ended;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return Read::done;
}

bool PipedChild::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void PipedChild::wake() {
  const char byte = 1;
  // A full pipe already wakes the reader.
  [[maybe_unused]] const ssize_t written = ::write(wake_write_, &byte, 1);
}

void PipedChild::kill() {
  if (reaped_) return;
  ::kill(-pid_, SIGKILL);
  reap();
}

std::string PipedChild::wait(std::chrono::milliseconds grace) {
  if (reaped_) return "status unknown";
  // A child that closed its end of the connection but lives on is not waited for long.
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t ended = waitpid(pid_, &status, WNOHANG);
    if (ended == pid_) {
      reaped_ = true;
      return describe_status(status);
    }
    if (ended < 0 && errno != EINTR) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::kill(-pid_, SIGKILL);
  return reap();
}

std::string PipedChild::reap() {
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      reaped_ = true;
      return "status unknown";
    }
  }
  reaped_ = true;
  return describe_status(status);
}

void end_with_parent() {
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The program may have ended before the request above was made.
  if (getppid() != parent) _exit(1);
}

bool read_from_parent(char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::read(STDIN_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool write_to_parent(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace velquor::os
#endif
