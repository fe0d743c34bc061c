#pragma once
// A plain HTTP server on 127.0.0.1 whose every connection is answered by the test's own script, for
// answers no HTTP library sends: heads that trickle, codings nobody asked for, bodies that stop.
#include <asio.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/mutex.h"

namespace velquor::test_support {

class ScriptedConnection {
 public:
  ScriptedConnection(asio::ip::tcp::socket socket, const std::atomic<bool>& stopping)
      : socket_(std::move(socket)), stopping_(stopping) {}

  // The request's head up to its empty line (empty when the client went away first).
  std::string read_head();
  // Writes all of bytes; false once the client has gone or the server stops.
  bool send(std::string_view bytes);
  // Waits, unless the server stops first (then false).
  bool pause(std::chrono::milliseconds time) const;
  // The value of a request header, found case-insensitively in head (empty when absent).
  static std::string header(std::string_view head, std::string_view name);

 private:
  asio::ip::tcp::socket socket_;
  const std::atomic<bool>& stopping_;
};

class ScriptedServer {
 public:
  // number counts the connections from 1.
  using Script = std::function<void(ScriptedConnection& connection, int number)>;

  // Listens on an ephemeral port of 127.0.0.1 at once.
  explicit ScriptedServer(Script script);
  ~ScriptedServer();  // stop()
  // Ends every script's pauses and sends, stops listening and joins the scripts.
  void stop();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  // "http://127.0.0.1:<port>" followed by path.
  std::string url(std::string_view path = "/") const;
  int connections() const { return connections_; }

 private:
  void accept_loop();

  Script script_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::atomic<bool> stopping_ = false;
  std::atomic<int> connections_ = 0;
  Mutex mutex_;
  std::vector<std::thread> served_ GUARDED_BY(mutex_);
  std::thread accepting_;
};

}  // namespace velquor::test_support
