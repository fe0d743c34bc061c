#pragma once
// The transport's side of its pipe to the program: frames out under one lock, body bytes in
// batches. A package arrives from libcurl in chunks of 16 KiB; a frame each would wake the program
// some sixteen thousand times for 256 MiB, so chunks that come back to back travel together, up
// to kMaxChunkFrame, and none waits longer than kBatchDelay for company.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

#include "base/mutex.h"
#include "updater/transport_frames.h"

namespace velquor::updater {

inline constexpr auto kBatchDelay = std::chrono::milliseconds(5);

class ProgramLink {
 public:
  ProgramLink();
  ~ProgramLink();  // sends what is still batched
  ProgramLink(const ProgramLink&) = delete;
  ProgramLink& operator=(const ProgramLink&) = delete;

  // Sends one frame, after the body bytes batched before it. Ends the process when the program is
  // gone: nobody is left to tell.
  void send(FrameKind kind, std::string_view payload) EXCLUDES(mutex_);
  // Adds body bytes to the batch.
  void send_body(std::string_view chunk) EXCLUDES(mutex_);
  // The next frame from the program, which must be of kind and at most limit long; ends the
  // process otherwise.
  std::string receive(FrameKind kind, std::size_t limit);

 private:
  void send_locked(FrameKind kind, std::string_view payload) REQUIRES(mutex_);
  void flush_locked() REQUIRES(mutex_);
  void flush_when_due() EXCLUDES(mutex_);

  Mutex mutex_;
  CondVar batch_started_;
  std::string batch_ GUARDED_BY(mutex_);
  std::chrono::steady_clock::time_point batch_since_ GUARDED_BY(mutex_);
  bool closing_ GUARDED_BY(mutex_) = false;
  std::thread flusher_;
};

}  // namespace velquor::updater
