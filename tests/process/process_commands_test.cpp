// exit and restart end a real process, so each case runs the program's composition in a child
// copy of this test program and watches its exit status and the log it writes.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "os/folders.h"
#include "os/process.h"
#include "support/shell_app.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace velquor::test_support {
namespace {

using namespace std::chrono_literals;

constexpr const char* child_variable = "VELQUOR_PROCESS_CHILD";

std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void append_line(const std::filesystem::path& path, const std::string& line) {
  std::ofstream(path, std::ios::app) << line << '\n';
}

// This process's own command line, as the program would have captured it in main().
void capture_own_arguments() {
#ifdef _WIN32
  os::capture_arguments(0, nullptr);  // read from the system's wide command line
#else
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> args;
  for (std::string arg; std::getline(in, arg, '\0');) args.push_back(arg);
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  os::capture_arguments(static_cast<int>(argv.size()), argv.data());
#endif
}

// The status a parent sees of a program that ended with status: all of it on Windows, its low
// byte on POSIX systems.
int seen_status(std::uint32_t status) {
#ifdef _WIN32
  return static_cast<int>(status);
#else
  return static_cast<int>(status & 0xFF);
#endif
}

// Runs this test program with args and the environment plus extra, and waits for its status.
int run_self(std::vector<std::string> args, const std::vector<std::string>& extra) {
  const std::string self = os::executable_path().value().string();
#ifdef _WIN32
  std::wstring command = L"\"" + std::filesystem::path(self).wstring() + L"\"";
  for (const auto& arg : args) command += L" " + std::filesystem::path(arg).wstring();
  for (const auto& entry : extra) {
    const auto equals = entry.find('=');
    SetEnvironmentVariableW(std::filesystem::path(entry.substr(0, equals)).wstring().c_str(),
                            std::filesystem::path(entry.substr(equals + 1)).wstring().c_str());
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(std::filesystem::path(self).wstring().c_str(), command.data(), nullptr, nullptr,
                                      FALSE, 0, nullptr, nullptr, &startup, &info);
  for (const auto& entry : extra) {
    SetEnvironmentVariableW(std::filesystem::path(entry.substr(0, entry.find('='))).wstring().c_str(), nullptr);
  }
  if (!started) return -1;
  DWORD status = static_cast<DWORD>(-1);
  if (WaitForSingleObject(info.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &status);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return static_cast<int>(status);
#else
  std::vector<std::string> environment;
  for (char** entry = environ; *entry; ++entry) environment.emplace_back(*entry);
  environment.insert(environment.end(), extra.begin(), extra.end());
  std::vector<char*> argv, envp;
  args.insert(args.begin(), "test_process");
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execve(self.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  int wait_status = 0;
  if (pid > 0 && ::waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  return -1;
#endif
}

std::string joined(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& arg : args) text += arg + " ";
  return text;
}

// The child: records its start, sends one command as a local page, records the answer and ends
// with whatever status the program ends with. A re-launched copy only records its start.
TEST(ProcessChild, Run) {
  const char* log_text = std::getenv("VELQUOR_PROCESS_LOG");
  if (!std::getenv(child_variable) || !log_text) GTEST_SKIP() << "runs only as a child of ProcessCommands";
  const std::filesystem::path log(log_text);
  capture_own_arguments();
  const bool relaunched = !read_lines(log).empty();
  // The arguments after the program path: those are what a re-launch passes on.
  const auto& args = os::arguments();
  append_line(log, "start " + joined({args.begin() + 1, args.end()}));
  if (relaunched) os::exit_now(0);

  // Holds the loop's end until the answer is in the log: the process may end right after it.
  auto logged = std::make_shared<std::promise<void>>();
  std::shared_future<void> logged_done = logged->get_future().share();
  runtime::Module witness;
  witness.name = "witness";
  witness.on_event = [logged_done](const runtime::AppHandle&, const runtime::RunEvent& event) {
    if (event.kind == runtime::RunEvent::Kind::exit) logged_done.wait_for(5s);
  };
  ShellAppSettings settings;
  settings.extra_modules.push_back(std::move(witness));
  ShellApp shell(std::move(settings));
  if (!shell.started()) os::exit_now(90);

  // The command, and the one named by VELQUOR_PROCESS_THEN (if any) right behind it: both reach
  // the loop in the same turn, before it acts on what the first asked for.
  std::vector<std::shared_future<platform::SchemeResponse>> pending;
  shell.backend().run_on_loop([&] {
    pending.push_back(shell.send(std::getenv("VELQUOR_PROCESS_COMMAND"), std::getenv("VELQUOR_PROCESS_BODY")));
    if (const char* then = std::getenv("VELQUOR_PROCESS_THEN")) pending.push_back(shell.send(then, "{}"));
  });
  PageAnswer answer;
  for (auto& response : pending) {
    answer = {};
    if (response.wait_for(10s) == std::future_status::ready) {
      for (const auto& [name, value] : response.get().headers) answer.ok |= name == "Shell-Response" && value == "ok";
      answer.body = response.get().body;
    }
    append_line(log, std::string(answer.ok ? "ok " : "error ") + answer.body);
  }
  if (!answer.ok) {
    // Still running: it answers the next call, then ends by a status of its own.
    append_line(log, "version " + shell.call("plugin:app|version").body);
    shell.handle().request_exit(7);
  }
  logged->set_value();
  os::exit_now(shell.join());
}

struct ChildRun {
  int status = -1;
  std::vector<std::string> log;
};

ChildRun run_child(const std::string& command, const std::string& body, std::size_t expected_starts = 1,
                   const std::string& then = {}) {
  auto log = std::filesystem::temp_directory_path() /
             ("velquor-process-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" + std::to_string(std::rand()) + ".log");
  std::filesystem::remove(log);
  std::vector<std::string> environment{std::string(child_variable) + "=1", "VELQUOR_PROCESS_LOG=" + log.string(),
                                       "VELQUOR_PROCESS_COMMAND=" + command, "VELQUOR_PROCESS_BODY=" + body};
  if (!then.empty()) environment.push_back("VELQUOR_PROCESS_THEN=" + then);
  ChildRun run;
  run.status = run_self({"--gtest_filter=ProcessChild.Run", "--gtest_color=no"}, environment);
  // A re-launched copy is not our child: wait for its start in the log.
  for (int i = 0; i < 100; ++i) {
    std::size_t starts = 0;
    for (const auto& line : read_lines(log)) starts += line.starts_with("start ");
    if (starts >= expected_starts) break;
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(100ms);
  run.log = read_lines(log);
  std::filesystem::remove(log);
  return run;
}

TEST(ProcessCommands, ExitEndsWithThePagesStatus) {
  auto run = run_child("plugin:process|exit", R"({"code":3})");
  EXPECT_EQ(run.status, 3);
  ASSERT_EQ(run.log.size(), 2u);
  EXPECT_EQ(run.log[1], "ok null");
}

// A status of -1 is 4294967295 as the system's 32-bit process status; a POSIX parent only sees
// its low byte, 255.
TEST(ProcessCommands, NegativeStatusReachesTheSystem) {
  auto run = run_child("plugin:process|exit", R"({"code":-1})");
  EXPECT_EQ(run.status, seen_status(4294967295u));
}

TEST(ProcessCommands, BadCodeIsAnArgumentErrorAndTheProgramRunsOn) {
  const std::pair<const char*, const char*> cases[] = {
      {"{}", R"("invalid args `code` for command `exit`: command exit missing required key code")"},
      {R"({"code":"3"})", R"("invalid args `code` for command `exit`: )"},
      {R"({"code":2147483648})", R"("invalid args `code` for command `exit`: )"},
  };
  for (const auto& [body, text] : cases) {
    auto run = run_child("plugin:process|exit", body);
    EXPECT_EQ(run.status, 7) << body;
    ASSERT_EQ(run.log.size(), 3u) << body;
    EXPECT_TRUE(run.log[1].starts_with(std::string("error ") + text)) << run.log[1];
    EXPECT_EQ(run.log[2], R"(version "1.1.2")");
  }
}

TEST(ProcessCommands, RestartRelaunchesWithTheSameArguments) {
  auto run = run_child("plugin:process|restart", "{}", 2);
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.log.size(), 3u);
  EXPECT_EQ(run.log[1], "ok null");
  EXPECT_TRUE(run.log[0].starts_with("start "));
  EXPECT_NE(run.log[0].find("--gtest_filter=ProcessChild.Run --gtest_color=no"), std::string::npos);
  EXPECT_EQ(run.log[2], run.log[0]);
}

// The restart status asked for by "exit" is only a status: the program ends with it (a POSIX
// parent sees its low byte, 255) and no copy starts; a re-launch would have ended with 0.
TEST(ProcessCommands, ExitWithTheRestartStatusDoesNotRelaunch) {
  auto run = run_child("plugin:process|exit", R"({"code":2147483647})");
  EXPECT_EQ(run.status, seen_status(2147483647u));
  ASSERT_EQ(run.log.size(), 2u);
  EXPECT_EQ(run.log[1], "ok null");
}

// An exit request already on its way does not cancel a restart asked for behind it: the loop
// ends with the exit's status, then the program re-launches and ends with 0.
TEST(ProcessCommands, RestartAfterAnEarlierExitStillRelaunches) {
  auto run = run_child("plugin:process|exit", R"({"code":3})", 2, "plugin:process|restart");
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.log.size(), 4u);
  EXPECT_EQ(run.log[1], "ok null");
  EXPECT_EQ(run.log[2], "ok null");
  EXPECT_EQ(run.log[3], run.log[0]);
}

TEST(ProcessCommands, RemotePagesAreRefused) {
  ShellApp shell;
  ASSERT_TRUE(shell.started()) << shell.error();
  for (const char* command : {"plugin:process|exit", "plugin:process|restart"}) {
    auto answer = shell.call(command, R"({"code":3})", "https://velquor.example");
    EXPECT_FALSE(answer.ok) << command;
    EXPECT_EQ(answer.json(), std::string("Command ") + command + " not allowed by ACL");
  }
  // Nothing was set for the end of the run, and the program still answers.
  EXPECT_FALSE(shell.handle().restart_on_exit());
  EXPECT_TRUE(shell.call("plugin:app|version").ok);
}

}  // namespace
}  // namespace velquor::test_support
