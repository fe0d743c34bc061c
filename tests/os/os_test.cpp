/*
 * Checks folder lookup, private folders, program starts and error texts against the real file
 * system and environment, and is left out on Windows. Tests that change environment variables do
 * so through ScopedEnv, which undoes the change at the end of its block. Tests that start programs
 * write small shell scripts into a fresh Scratch folder and wait for a record file, which the
 * script renames into place only once it is complete.
 */
#ifndef _WIN32
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "os/folders.h"
#include "os/private_folder.h"
#include "os/process.h"
#include "os/shell_execute.h"

namespace velquor::os {
namespace {
namespace fs = std::filesystem;

// Sets a variable for one scope, or removes it when value is null, and then puts back what was
// there. Nested uses undo correctly because they are destroyed in reverse order.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  // Empty means the variable was not set, which is different from set to an empty string: the
  // destructor then removes it.
  std::optional<std::string> old_;
};

class Scratch : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in the string itself, so pattern holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "velquor-os-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path write(const std::string& name, const std::string& content) {
    // The temporary stream closes at the end of this statement, so the file is complete and no
    // longer open for writing when a test runs it.
    std::ofstream(dir / name, std::ios::binary) << content;
    return dir / name;
  }
  // A file that cannot be opened reads as an empty string, so a wait that ran out shows up as a
  // failed comparison.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path dir;
};

TEST(PrivateFolder, IsTheOwnersAloneAndNotMadeTwice) {
  // The process id keeps parallel runs apart; a leftover folder is removed first, as the first
  // call must find none.
  const fs::path folder = fs::temp_directory_path() / ("velquor-private-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  ::umask(0);  // even with nothing masked the folder is not open to others
  ASSERT_EQ(create_private_folder(folder).value_or(false), true);
  ::umask(022);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  // The value_or default is the opposite of the expected answer, so an error fails the check too.
  EXPECT_EQ(create_private_folder(folder).value_or(true), false);
  EXPECT_FALSE(create_private_folder(folder / "missing" / "deeper").has_value());
  fs::remove_all(folder);
}

TEST(Folders, TempDirFromTmpdirMadeAbsolute) {
  {
    ScopedEnv tmp("TMPDIR", "relative/tmp");
    EXPECT_EQ(temp_dir(), fs::current_path() / "relative/tmp");
  }
  {
    ScopedEnv tmp("TMPDIR", nullptr);
    EXPECT_EQ(temp_dir(), fs::path("/tmp"));
  }
}

TEST(Folders, LocalAppDataFollowsXdg) {
  ScopedEnv home("HOME", "/home/someone");
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(local_app_data_dir().value(), fs::path("/data/home"));
  }
  {
    // A relative value is ignored here, whereas a relative TMPDIR is joined to the current folder.
    ScopedEnv xdg("XDG_DATA_HOME", "relative");
    EXPECT_EQ(local_app_data_dir().value(), fs::path("/home/someone/.local/share"));
  }
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(local_app_data_dir().value(), fs::path("/home/someone/.local/share"));
}

TEST(Folders, ExecutablePathIsTheRealFile) {
  auto path = executable_path();
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->is_absolute());
  // This is the test program's own file name, so renaming the program breaks the check.
  EXPECT_EQ(path->filename(), "test_os");
  EXPECT_EQ(fs::canonical(*path), *path);
  EXPECT_EQ(executable_path().value(), *path);
}

TEST_F(Scratch, ShellExecuteStartsWithWindowsSplitting) {
  fs::path program = write("setup.exe",
                           "#!/bin/sh\n"
                           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.partial\"\n"
                           "mv \"$0.args.partial\" \"$0.args\"\n");
  // Inside the quotes, two backslashes before the closing quote give one backslash, and \" outside
  // them gives a plain quote: four arguments in all. A result above 32 means success.
  ASSERT_GT(shell_execute_open(program.string(), R"(/S /ARGS "C:\My Files\\" a\"b)"), 32);
  // write() makes the file without execute permission, so the call itself must have added it.
  EXPECT_TRUE((fs::status(program).permissions() & fs::perms::owner_exec) != fs::perms::none);
  fs::path record = dir / "setup.exe.args";
  // Waits at most 500 times 20 ms, about 10 seconds.
  for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(read(record), "/S\n/ARGS\nC:\\My Files\\\na\"b\n");
}

TEST_F(Scratch, ShellExecuteFailureCodes) {
  fs::path mz = write("setup.exe", "MZ\x90");
  fs::path plain = write("plain", "x");
  const std::pair<std::string, std::intptr_t> cases[] = {
      {(dir / "missing.exe").string(), 2},
      {(plain / "below.exe").string(), 3},  // a file used as a folder
      {dir.string(), 5},                    // a folder cannot be run
      {mz.string(), 31},                    // not a format this system runs
  };
  for (const auto& [program, code] : cases) EXPECT_EQ(shell_execute_open(program, "/S"), code) << program;
}

TEST_F(Scratch, StartDetachedReportsTheSystemText) {
  auto missing = start_detached(dir / "missing", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
  // The tool records its arguments, then the process group and session it runs in (fields 5 and
  // 6 of its /proc stat line; the shell's own name has no space).
  fs::path program = write("tool",
                           "#!/bin/sh\n"
                           "printf '%s|' \"$@\" > \"$0.out.partial\"\n"
                           "set -- $(cat /proc/$$/stat); printf '%s %s' \"$5\" \"$6\" >> \"$0.out.partial\"\n"
                           "mv \"$0.out.partial\" \"$0.out\"\n");
  fs::permissions(program, fs::perms::owner_all);
  // Each argument is recorded with a bar after it, so the empty one shows as two bars in a row: "a
  // b||c|".
  ASSERT_TRUE(start_detached(program, {"a b", "", "c"}));
  fs::path record = dir / "tool.out";
  for (int i = 0; i < 500 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Started from a terminal, the new copy must still be reached by its Ctrl+C: same group and
  // session as the program that started it.
  EXPECT_EQ(read(record), "a b||c|" + std::to_string(getpgrp()) + " " + std::to_string(getsid(0)));
}

TEST(Arguments, CapturedOnce) {
  char program[] = "velquor";
  char flag[] = "--lang=ar";
  char* argv[] = {program, flag};
  // argv has no null entry at its end, so the count of 2 is the only bound on reading it.
  capture_arguments(2, argv);
  EXPECT_EQ(arguments(), (std::vector<std::string>{"velquor", "--lang=ar"}));
}

// These are fixed Windows texts even on this system: 2 gives a different sentence here than in the
// start_detached error.
TEST(SystemErrorMessage, WindowsTexts) {
  EXPECT_EQ(system_error_message(2), "The system cannot find the file specified.");
  EXPECT_EQ(system_error_message(11), "An attempt was made to load a program with an incorrect format.");
}

}  // namespace
}  // namespace velquor::os
#endif
