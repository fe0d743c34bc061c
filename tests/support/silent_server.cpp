#include "support/silent_server.h"

#include <asio.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace velquor::test_support {

using asio::ip::tcp;

struct SilentServer::State {
  asio::io_context io;
  tcp::acceptor acceptor{io};
  std::vector<tcp::socket> clients;  // io thread only: held open, never read or written
  std::thread thread;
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
  const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
  state_->acceptor.open(endpoint.protocol());
  state_->acceptor.bind(endpoint);
  state_->acceptor.listen();
  state_->accept();
  state_->thread = std::thread([state = state_.get()] { state->io.run(); });
}

SilentServer::~SilentServer() {
  state_->io.stop();
  state_->thread.join();
}

int SilentServer::port() const { return state_->acceptor.local_endpoint().port(); }

bool SilentServer::connected_within(std::chrono::milliseconds timeout) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, timeout, [&] { return state_->connections > 0; });
}

}  // namespace velquor::test_support
