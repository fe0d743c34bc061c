#include "support/silent_server.h"

#include <condition_variable>
#include <mutex>
#include <vector>

#include "support/loopback_io.h"

namespace velquor::test_support {

using asio::ip::tcp;

struct SilentServer::State : LoopbackIo {
  std::vector<tcp::socket> clients;  // io thread only: held open, never read or written
  mutable std::mutex mutex;  // guards connections
  mutable std::condition_variable changed;
  int connections = 0;

  void accept() {
    acceptor.async_accept([this](std::error_code ec, tcp::socket socket) {
      if (ec) return;
      clients.push_back(std::move(socket));
      {
        std::lock_guard lock(mutex);
        ++connections;
      }
      changed.notify_all();
      accept();
    });
  }
};

SilentServer::SilentServer() : state_(std::make_unique<State>()) {
  state_->listen();
  state_->accept();
  state_->start();
}

SilentServer::~SilentServer() { state_->stop(); }

int SilentServer::port() const { return state_->port(); }

bool SilentServer::connected_within(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return state_->connections > 0; });
}

}  // namespace velquor::test_support
