#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "os/instance_lock.h"

namespace velquor::os {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRaiseRequest = "raise\n";
constexpr std::string_view kRaisedAnswer = "raised\n";

// $XDG_RUNTIME_DIR when it is an absolute folder of ours that only we may enter, else the
// fallback: a runtime folder that others can write into could hold someone else's lock or socket.
fs::path runtime_dir(const fs::path& fallback_dir) {
  const char* value = std::getenv("XDG_RUNTIME_DIR");
  if (value != nullptr && value[0] == '/') {
    struct stat info {};
    if (stat(value, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & 077) == 0) {
      return value;
    }
  }
  return fallback_dir;
}

std::string errno_text(int error) { return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")"; }

// A socket's address holds at most 107 bytes; a data folder deep in a home folder can be longer.
// Such a folder is then named through a descriptor of it (/proc/self/fd/N/...), which the
// caller closes once bound or connected.
class SocketAddress {
 public:
  explicit SocketAddress(const fs::path& path) {
    address_.sun_family = AF_UNIX;
    std::string text = path.string();
    if (text.size() >= sizeof address_.sun_path) {
      folder_ = open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (folder_ < 0) return;
      text = "/proc/self/fd/" + std::to_string(folder_) + "/" + path.filename().string();
      if (text.size() >= sizeof address_.sun_path) return;
    }
    std::memcpy(address_.sun_path, text.c_str(), text.size() + 1);
    valid_ = true;
  }
  ~SocketAddress() {
    if (folder_ >= 0) close(folder_);
  }
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;

  bool valid() const { return valid_; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  const char* path() const { return address_.sun_path; }
  socklen_t size() const { return sizeof address_; }

 private:
  sockaddr_un address_{};
  int folder_ = -1;
  bool valid_ = false;
};

void set_timeout(int fd, int seconds) {
  timeval limit{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Only a process of this user may make the program come to the front.
bool same_user(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == getuid();
}

void answer(int fd, const std::function<bool()>& raise) {
  set_timeout(fd, 2);
  char request[16];
  ssize_t got = same_user(fd) ? recv(fd, request, sizeof request, 0) : -1;
  if (got == static_cast<ssize_t>(kRaiseRequest.size()) &&
      std::string_view(request, static_cast<std::size_t>(got)) == kRaiseRequest && raise()) {
    (void)send(fd, kRaisedAnswer.data(), kRaisedAnswer.size(), MSG_NOSIGNAL);
  }
  close(fd);
}

}  // namespace

Result<std::optional<InstanceLock>, std::string> InstanceLock::try_acquire(std::string_view identifier,
                                                                             const fs::path& fallback_dir) {
  const fs::path folder = runtime_dir(fallback_dir);
  if (folder.empty()) return make_unexpected(std::string("no folder for the instance lock"));
  std::error_code ec;
  fs::create_directories(folder, ec);
  const fs::path path = folder / (std::string(identifier) + ".lock");
  // Close-on-exec: a restarted program must not inherit the lock it waits for.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return make_unexpected(path.string() + ": " + errno_text(errno));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return std::optional<InstanceLock>();
    return make_unexpected(path.string() + ": " + errno_text(error));
  }
  InstanceLock lock;
  lock.handle_ = fd;
  lock.socket_ = folder / (std::string(identifier) + ".sock");
  return std::optional<InstanceLock>(std::move(lock));
}

void InstanceLock::serve_raise_requests(std::function<bool()> raise) {
  SocketAddress address(socket_);
  if (!address.valid()) return;
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) return;
  // Left by an earlier holder of the lock, which we now are.
  unlink(address.path());
  const mode_t old_mask = umask(077);
  const bool bound = bind(listener, address.get(), address.size()) == 0;
  umask(old_mask);
  if (!bound || listen(listener, 8) != 0) {
    close(listener);
    return;
  }
  std::thread([listener, raise = std::move(raise)] {
    for (;;) {
      int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      answer(fd, raise);
    }
  }).detach();
}

bool ask_running_instance_to_raise(std::string_view identifier, const fs::path& fallback_dir) {
  SocketAddress address(runtime_dir(fallback_dir) / (std::string(identifier) + ".sock"));
  if (!address.valid()) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  set_timeout(fd, 3);
  bool raised = false;
  if (connect(fd, address.get(), address.size()) == 0 &&
      send(fd, kRaiseRequest.data(), kRaiseRequest.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(kRaiseRequest.size())) {
    char reply[16];
    ssize_t got = recv(fd, reply, sizeof reply, 0);
    raised = got == static_cast<ssize_t>(kRaisedAnswer.size()) &&
             std::string_view(reply, static_cast<std::size_t>(got)) == kRaisedAnswer;
  }
  close(fd);
  return raised;
}

}  // namespace velquor::os
#endif
