#include "updater/fetcher/program_link.h"

#include <cstdlib>

#include "os/piped_child.h"

namespace velquor::updater {
namespace {

[[noreturn]] void end_unheard() { std::_Exit(2); }

}  // namespace

ProgramLink::ProgramLink() : flusher_([this] { flush_when_due(); }) {}

ProgramLink::~ProgramLink() {
  {
    MutexLock lock(mutex_);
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
    if (batch_.size() + chunk.size() > kMaxChunkFrame) flush_locked();
    started = batch_.empty();
    if (started) batch_since_ = std::chrono::steady_clock::now();
    batch_.append(chunk);
    if (batch_.size() >= kMaxChunkFrame) flush_locked();
  }
  if (started) batch_started_.notify_all();
}

std::string ProgramLink::receive(FrameKind kind, std::size_t limit) {
  char header[kFrameHeaderBytes];
  if (!os::read_from_parent(header, sizeof header)) end_unheard();
  const auto frame = read_frame_header(std::string_view(header, sizeof header));
  if (!frame || frame->kind != kind || frame->length > limit) end_unheard();
  std::string payload(frame->length, '\0');
  if (!os::read_from_parent(payload.data(), payload.size())) end_unheard();
  return payload;
}

void ProgramLink::send_locked(FrameKind kind, std::string_view payload) {
  if (!os::write_to_parent(frame_header(kind, payload.size())) || !os::write_to_parent(payload)) end_unheard();
}

void ProgramLink::flush_locked() {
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
    if (batch_.empty()) {
      batch_started_.wait(mutex_);
    } else if (!batch_started_.wait_until(mutex_, batch_since_ + kBatchDelay) && !batch_.empty() &&
               std::chrono::steady_clock::now() >= batch_since_ + kBatchDelay) {
      flush_locked();
    }
  }
}

}  // namespace velquor::updater
