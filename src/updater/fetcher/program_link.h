#pragma once
// The transport's side of its pipe to the program: frames out under one lock, body bytes in
// batches. A package arrives from libcurl in chunks of 16 KiB; a frame each would wake the program
// some sixteen thousand times for 256 MiB, so chunks that come back to back travel together, up
// to kMaxChunkFrame, and none waits longer than kBatchDelay for company. A batch is made in a slot
// of the region the program shares with the transport, when it gave one, and only its place
// crosses the pipe; the transport fills the other slot meanwhile, and waits for a slot the
// program has not given back.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>

#include "base/mutex.h"
#include "os/shared_region.h"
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
  // process otherwise. Slots given back meanwhile are taken note of.
  std::string receive(FrameKind kind, std::size_t limit) EXCLUDES(mutex_);

 private:
  void send_locked(FrameKind kind, std::string_view payload) REQUIRES(mutex_);
  void flush_locked() REQUIRES(mutex_);
  void flush_when_due() EXCLUDES(mutex_);
  std::size_t batched() const REQUIRES(mutex_) { return shared_ ? filled_ : batch_.size(); }
  // Adds bytes to the batch: as many as the current slot has room for, or all of them.
  std::size_t add_locked(std::string_view bytes) REQUIRES(mutex_);
  // Reads the program's frames until the current slot is free.
  void wait_for_slot_locked() REQUIRES(mutex_);
  // The next frame of the program, a slot given back taken note of.
  std::string read_frame(FrameKind& kind, std::size_t limit) REQUIRES(mutex_);

  Mutex mutex_;
  CondVar batch_started_;
  const std::optional<os::SharedRegion> shared_;
  std::size_t slot_ GUARDED_BY(mutex_) = 0;
  std::size_t filled_ GUARDED_BY(mutex_) = 0;
  bool busy_[kSharedSlots] GUARDED_BY(mutex_) = {};
  std::string batch_ GUARDED_BY(mutex_);
  std::chrono::steady_clock::time_point batch_since_ GUARDED_BY(mutex_);
  bool closing_ GUARDED_BY(mutex_) = false;
  std::thread flusher_;
};

}  // namespace velquor::updater
