#pragma once
// A helper program run for one task with its standard input and output on a connection to this
// process, ended and reaped when the task is done, and the helper's side of that connection.
// POSIX only: on Windows nothing runs in a helper program.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "os/shared_region.h"

namespace velquor::os {

class PipedChild {
 public:
  // Starts program without arguments, with this process's environment and standard error, and
  // no other file of this process open but shared (as kSharedRegionFd) when it is given. The error
  // is the errno of the failure.
  static Result<std::unique_ptr<PipedChild>, int> start(const std::string& program,
                                                        const SharedRegion* shared = nullptr);
  PipedChild(const PipedChild&) = delete;
  PipedChild& operator=(const PipedChild&) = delete;
  ~PipedChild();  // kills and reaps a child that was not waited for

  enum class Read { done, ended, woken, failed };
  // Reads exactly size bytes of the child's output; ended when it closed its output first, woken
  // when it had to wait for output and wake() had come (also before the call).
  Read read(char* data, std::size_t size);
  // Writes all of bytes to the child's input; false when the child is gone.
  bool write(std::string_view bytes);
  // Ends a read() under way, from any thread (a stop callback).
  void wake();
  // Kills the child and what it started (SIGKILL to its process group) and reaps it.
  void kill();
  // Waits for the child to end, killing it when it has not within grace: "" when it exited with
  // 0, else "signal 9" or "exit status 3".
  std::string wait(std::chrono::milliseconds grace);
  int pid() const { return pid_; }

 private:
  PipedChild(int pid, int connection, int wake_read, int wake_write);
  std::string reap();
  int pid_;
  int connection_;
  int wake_read_;
  int wake_write_;
  bool reaped_ = false;
};

// The helper's side. Ends this process as soon as the program that started it ends, so that it
// never outlives it.
void end_with_parent();
// Reads exactly size bytes from the program (standard input); false when it is gone.
bool read_from_parent(char* data, std::size_t size);
// Writes all of bytes to the program (standard output); false when it is gone.
bool write_to_parent(std::string_view bytes);

}  // namespace velquor::os
