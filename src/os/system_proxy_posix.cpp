#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string_view>

#include "os/system_proxy.h"

extern char** environ;

namespace velquor::os {
namespace {

// libproxy reads the environment and the desktop's settings (GNOME's, KDE's), and runs
// configuration scripts and WPAD through its plug-ins. It is asked through its own command-line
// tool, in a process of its own: its script plug-in loads a JavaScript engine of another version
// than the web view's (two in one process share unversioned symbols), and one question leaves
// several MB of plug-ins and their heaps in the process that asked.
constexpr const char* resolver_tool = "proxy";
// A configuration script is fetched and run within this; a tool that takes longer is ended and the
// request goes direct.
constexpr auto resolver_deadline = std::chrono::seconds(20);
// One line of addresses; anything longer is not an answer.
constexpr std::size_t resolver_answer_limit = 64 * 1024;

// libproxy's words for what curl calls otherwise; anything it names that a request cannot use is
// left out.
std::optional<std::string> usable_proxy(std::string_view proxy) {
  if (proxy.starts_with("direct://")) return std::string();
  if (proxy.starts_with("socks://")) return "socks5://" + std::string(proxy.substr(8));
  for (std::string_view scheme : {"http://", "https://", "socks4://", "socks4a://", "socks5://", "socks5h://"}) {
    if (proxy.starts_with(scheme)) return std::string(proxy);
  }
  return std::nullopt;
}

// Reads fd until it ends, the deadline passes or the limit is reached; nullopt unless it ended.
std::optional<std::string> read_until_end(int fd, std::chrono::steady_clock::time_point deadline) {
  std::string out;
  char chunk[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{fd, POLLIN, 0};
    int polled = poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    out.append(chunk, static_cast<std::size_t>(n));
    if (out.size() > resolver_answer_limit) return std::nullopt;
  }
}

// The tool's answer for url (its first line), or nullopt when it cannot be started or does not
// answer in time.
std::optional<std::string> ask_resolver(const std::string& url) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // The address is one argument of its own, never read by a shell.
  char* argv[] = {const_cast<char*>(resolver_tool), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, resolver_tool, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return std::nullopt;
  }
  auto answer = read_until_end(out[0], std::chrono::steady_clock::now() + resolver_deadline);
  close(out[0]);
  if (!answer) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!answer || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return answer->substr(0, answer->find('\n'));
}

}  // namespace

std::vector<std::string> system_proxies_for(const std::string& url) {
  std::vector<std::string> proxies;
  if (auto answer = ask_resolver(url)) {
    std::istringstream words(*answer);
    for (std::string word; words >> word;) {
      if (auto proxy = usable_proxy(word)) proxies.push_back(std::move(*proxy));
    }
  }
  if (proxies.empty()) proxies.emplace_back();
  return proxies;
}

}  // namespace velquor::os
#endif
