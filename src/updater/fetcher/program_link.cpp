/*
 * Gathers body bytes into a batch and writes it to the pipe when it is full, when another frame
 * must follow it, when the flusher thread finds it due, or on destruction. The callers and that
 * thread share the batch and slot state under mutex_, which is also held across pipe reads and
 * writes, so frames never interleave. A failed pipe or an unexpected frame ends the process on the
 * spot.
 */
#include "updater/fetcher/program_link.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "os/piped_child.h"

namespace velquor::updater {
namespace {

[[noreturn]] void end_unheard() { std::_Exit(2); }

// A region too small for both slots is not used.
std::optional<os::SharedRegion> usable_region() {
  auto region = os::SharedRegion::inherited();
  if (region && region->size() < kSharedRegionBytes) region.reset();
  return region;
}

}  // namespace

ProgramLink::ProgramLink() : shared_(usable_region()), flusher_([this] { flush_when_due(); }) {}

ProgramLink::~ProgramLink() {
  {
    MutexLock lock(mutex_);
    // Set under the lock so the flusher cannot miss it between its check and its wait; the lock is
    // released before the join because the flusher needs it to leave that wait.
    closing_ = true;
    flush_locked();
  }
  batch_started_.notify_all();
  flusher_.join();
}

void ProgramLink::send(FrameKind kind, std::string_view payload) {
  MutexLock lock(mutex_);
  flush_locked();
  send_locked(kind, payload);
}

void ProgramLink::send_body(std::string_view chunk) {
  bool started = false;
  {
    MutexLock lock(mutex_);
    // Without a region a chunk is never split: a batch it would overfill goes first.
    if (!shared_ && batch_.size() + chunk.size() > kMaxChunkFrame) flush_locked();
    while (!chunk.empty()) {
      if (batched() == 0) {
        if (shared_) wait_for_slot_locked();
        started = true;
        batch_since_ = std::chrono::steady_clock::now();
      }
      chunk.remove_prefix(add_locked(chunk));
      // With a region, kSharedSlotBytes must be at least kMaxChunkFrame: a full slot not flushed
      // here would make add_locked take 0 bytes forever.
      if (batched() >= kMaxChunkFrame) flush_locked();
    }
  }
  if (started) batch_started_.notify_all();
}

std::size_t ProgramLink::add_locked(std::string_view bytes) {
  if (!shared_) {
    batch_.append(bytes);
    return bytes.size();
  }
  const std::size_t taken = std::min(bytes.size(), kSharedSlotBytes - filled_);
  std::memcpy(shared_->data() + slot_ * kSharedSlotBytes + filled_, bytes.data(), taken);
  filled_ += taken;
  return taken;
}

void ProgramLink::wait_for_slot_locked() {
  // The frame read may free a different slot, so the flag is checked again.
  while (busy_[slot_]) {
    FrameKind kind{};
    read_frame(kind, 1);
    if (kind != FrameKind::slot_free) end_unheard();
  }
}

std::string ProgramLink::receive(FrameKind kind, std::size_t limit) {
  // Held while blocking, so the flusher cannot send a batch meanwhile.
  MutexLock lock(mutex_);
  for (;;) {
    FrameKind got{};
    // At least 1, so that a one-byte slot_free frame still passes when limit is 0.
    std::string payload = read_frame(got, std::max<std::size_t>(limit, 1));
    if (got == kind && payload.size() <= limit) return payload;
    if (got != FrameKind::slot_free) end_unheard();
  }
}

std::string ProgramLink::read_frame(FrameKind& kind, std::size_t limit) {
  char header[kFrameHeaderBytes];
  if (!os::read_from_parent(header, sizeof header)) end_unheard();
  const auto frame = read_frame_header(std::string_view(header, sizeof header));
  if (!frame || frame->length > limit) end_unheard();
  std::string payload(frame->length, '\0');
  if (!os::read_from_parent(payload.data(), payload.size())) end_unheard();
  kind = frame->kind;
  if (kind == FrameKind::slot_free) {
    if (payload.size() != 1 || static_cast<unsigned char>(payload[0]) >= kSharedSlots) end_unheard();
    busy_[static_cast<unsigned char>(payload[0])] = false;
  }
  return payload;
}

void ProgramLink::send_locked(FrameKind kind, std::string_view payload) {
  if (!os::write_to_parent(frame_header(kind, payload.size())) || !os::write_to_parent(payload)) end_unheard();
}

void ProgramLink::flush_locked() {
  if (shared_) {
    if (filled_ == 0) return;
    send_locked(FrameKind::shared_chunk, encode_shared_chunk({slot_, filled_}));
    busy_[slot_] = true;
    slot_ = (slot_ + 1) % kSharedSlots;
    filled_ = 0;
    return;
  }
  // Exceeds kMaxChunkFrame only after a single larger chunk: one of 2.5 times that size leaves as
  // three frames.
  std::string_view rest = batch_;
  while (!rest.empty()) {
    const std::string_view piece = rest.substr(0, kMaxChunkFrame);
    send_locked(FrameKind::chunk, piece);
    rest.remove_prefix(piece.size());
  }
  batch_.clear();
}

void ProgramLink::flush_when_due() {
  MutexLock lock(mutex_);
  while (!closing_) {
    if (batched() == 0) {
      batch_started_.wait(mutex_);
    } else if (!batch_started_.wait_until(mutex_, batch_since_ + kBatchDelay) && batched() != 0 &&
               std::chrono::steady_clock::now() >= batch_since_ + kBatchDelay) {
      // The deadline is checked afresh because the batch may have changed during the wait: if one
      // begun at 0 ms left at 3 and another began at 4, waking at 5 must wait on until 9.
      flush_locked();
    }
  }
}

}  // namespace velquor::updater
