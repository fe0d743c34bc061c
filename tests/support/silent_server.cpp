/*
 * Accepts connections on one background thread and keeps their sockets open without reading or
 * writing. The accept handler counts each client under the mutex and signals, which is what
 * connected_within waits for from the test's thread.
 */
#include "support/silent_server.h"

#include <vector>

#include "base/mutex.h"

#include "support/loopback_io.h"

namespace velquor::test_support {

using asio::ip::tcp;

struct SilentServer::State : LoopbackIo {
  std::vector<tcp::socket> clients;  // io thread only: held open, never read or written
  mutable Mutex mutex;
  mutable CondVar changed;
  int connections GUARDED_BY(mutex) = 0;

  void accept() {
    acceptor.async_accept([this](std::error_code ec, tcp::socket socket) {
      if (ec) return;
      clients.push_back(std::move(socket));
      {
        MutexLock lock(mutex);
        ++connections;
      }
      changed.notify_all();
      accept();
    });
  }
};

SilentServer::SilentServer() : state_(std::make_unique<State>()) {
  state_->listen();
  // The first accept is queued before the thread starts, since run() returns at once when there is
  // no work.
  state_->accept();
  state_->start();
}

SilentServer::~SilentServer() { state_->stop(); }

int SilentServer::port() const { return state_->port(); }

bool SilentServer::connected_within(std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  MutexLock lock(state_->mutex);
  while (state_->connections == 0) {
    // On a timeout the count is read once more, so a client arriving at the deadline still counts.
    if (!state_->changed.wait_until(state_->mutex, deadline)) return state_->connections > 0;
  }
  return true;
}

}  // namespace velquor::test_support
