#ifndef _WIN32
#include "os/instance_lock.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace velquor::os {
namespace {
namespace fs = std::filesystem;

struct Folder {
  fs::path path;
  Folder() {
    std::string pattern = (fs::temp_directory_path() / "velquor-instance-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~Folder() { fs::remove_all(path); }
};

struct RuntimeDir {
  std::string old;
  bool had;
  explicit RuntimeDir(const fs::path& path) : had(std::getenv("XDG_RUNTIME_DIR") != nullptr) {
    if (had) old = std::getenv("XDG_RUNTIME_DIR");
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
  }
  ~RuntimeDir() {
    if (had) {
      setenv("XDG_RUNTIME_DIR", old.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
  }
};

// flock belongs to the open file: a second open in this process meets the lock as another
// program would.
TEST(InstanceLock, HeldOnceAndLaterStartsAskTheHolderToRaise) {
  Folder runtime, fallback;
  chmod(runtime.path.c_str(), 0700);
  RuntimeDir env(runtime.path);
  auto first = InstanceLock::try_acquire("com.example.app", fallback.path);
  ASSERT_TRUE(first && first->has_value()) << (first ? "" : first.error());
  EXPECT_TRUE(fs::exists(runtime.path / "com.example.app.lock"));
  auto second = InstanceLock::try_acquire("com.example.app", fallback.path);
  ASSERT_TRUE(second);
  EXPECT_FALSE(second->has_value());
  auto other = InstanceLock::try_acquire("com.example.other", fallback.path);
  ASSERT_TRUE(other);
  EXPECT_TRUE(other->has_value());

  // Before the holder answers, and while its window cannot be raised, a later start hears nothing.
  EXPECT_FALSE(ask_running_instance_to_raise("com.example.app", fallback.path));
  std::atomic<int> asked{0};
  std::atomic<bool> window{false};
  (*first)->serve_raise_requests([&] {
    ++asked;
    return window.load();
  });
  EXPECT_FALSE(ask_running_instance_to_raise("com.example.app", fallback.path));
  window = true;
  EXPECT_TRUE(ask_running_instance_to_raise("com.example.app", fallback.path));
  EXPECT_EQ(asked.load(), 2);
  EXPECT_EQ(fs::status(runtime.path / "com.example.app.sock").permissions() & fs::perms::others_all, fs::perms::none);
}

// A data folder deep in a home folder makes a socket address longer than the system takes.
TEST(InstanceLock, ADeepFolderStillAnswers) {
  Folder fallback;
  RuntimeDir env(fallback.path / "missing");  // not a folder of ours: the fallback is used
  const fs::path deep = fallback.path / std::string(60, 'd') / std::string(60, 'e') / "com.example.app";
  auto first = InstanceLock::try_acquire("com.example.app", deep);
  ASSERT_TRUE(first && first->has_value());
  (*first)->serve_raise_requests([] { return true; });
  EXPECT_TRUE(ask_running_instance_to_raise("com.example.app", deep));
}

// A runtime folder others may enter could hold someone else's lock: the data folder is used then,
// as without one.
TEST(InstanceLock, AnOpenRuntimeFolderIsPassedOverForTheFallback) {
  Folder runtime, fallback;
  chmod(runtime.path.c_str(), 0777);
  RuntimeDir env(runtime.path);
  auto lock = InstanceLock::try_acquire("com.example.app", fallback.path / "data");
  ASSERT_TRUE(lock && lock->has_value());
  EXPECT_TRUE(fs::exists(fallback.path / "data" / "com.example.app.lock"));
  EXPECT_FALSE(fs::exists(runtime.path / "com.example.app.lock"));
}

}  // namespace
}  // namespace velquor::os
#endif
