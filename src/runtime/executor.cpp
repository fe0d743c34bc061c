#include "runtime/executor.h"

#include <asio.hpp>

#include <thread>
#include <vector>

namespace velquor::runtime {

struct Executor::Impl {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  asio::strand<asio::io_context::executor_type> ordered = asio::make_strand(io);
  std::vector<std::thread> threads;
};

Executor::Executor(unsigned workers) : impl_(std::make_shared<Impl>()) {
  for (unsigned i = 0; i < workers; ++i) {
    impl_->threads.emplace_back([impl = impl_] { impl->io.run(); });
  }
}

Executor::~Executor() {
  impl_->work.reset();
  impl_->io.stop();
  for (auto& thread : impl_->threads) {
    // The last handle to the application may be let go by a task on one of these workers; that
    // worker cannot wait for itself: it ends on its own once the task returns, and the pool's
    // state goes with it.
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }
}

void Executor::spawn(std::function<void()> task) { asio::post(impl_->io, std::move(task)); }

void Executor::spawn_ordered(std::function<void()> task) { asio::post(impl_->ordered, std::move(task)); }

void Executor::spawn_after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto timer = std::make_shared<asio::steady_timer>(impl_->io, delay);
  timer->async_wait([timer, task = std::move(task)](const asio::error_code& error) {
    if (!error) task();
  });
}

}  // namespace velquor::runtime
