#include "platform/win32/work_aside.h"

#include <windows.h>

namespace velquor::platform::win32 {
namespace {

void CALLBACK run_work(PTP_CALLBACK_INSTANCE, void* context) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(context));
  // Nothing may leave a pool thread by an exception: the pool would end the process.
  try {
    (*work)();
  } catch (...) {
  }
}

}  // namespace

bool run_aside(std::function<void()> work) {
  auto* context = new std::function<void()>(std::move(work));
  if (TrySubmitThreadpoolCallback(run_work, context, nullptr)) return true;
  delete context;
  return false;
}

bool SerialWork::add(std::function<void()> job) {
  {
    MutexLock lock(mutex_);
    jobs_.push_back(std::move(job));
    if (draining_) return true;
    draining_ = true;
  }
  if (run_aside([self = shared_from_this()] { self->drain(); })) return true;
  MutexLock lock(mutex_);
  jobs_.clear();
  draining_ = false;
  return false;
}

void SerialWork::drain() {
  for (;;) {
    std::function<void()> job;
    {
      MutexLock lock(mutex_);
      if (jobs_.empty()) {
        draining_ = false;
        return;
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (...) {
      // A job that failed has answered what it could; the ones after it still run.
    }
  }
}

}  // namespace velquor::platform::win32
