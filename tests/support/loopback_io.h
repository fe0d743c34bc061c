#pragma once
// What the tests' small asio servers share: an acceptor on 127.0.0.1 at a port the system picks,
// and the thread that runs their handlers until the server is destroyed.
#include <asio.hpp>
#include <thread>

namespace velquor::test_support {

struct LoopbackIo {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io};
  std::thread thread;

  // Listens on 127.0.0.1 at a free port.
  void listen() {
    const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
    acceptor.open(endpoint.protocol());
    acceptor.bind(endpoint);
    acceptor.listen();
  }
  // Runs the handlers on a thread of their own.
  void start() {
    thread = std::thread([this] { io.run(); });
  }
  // Stops the handlers and joins their thread; every connection closes with the io_context.
  void stop() {
    io.stop();
    thread.join();
  }
  int port() const { return acceptor.local_endpoint().port(); }
};

}  // namespace velquor::test_support
