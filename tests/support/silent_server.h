#pragma once
// A server on 127.0.0.1 that takes connections and never says a word, as an update server that
// hangs does: a client waits on it inside its TLS handshake (or its proxy's answer) until it
// gives up. Runs on both build machines.
#include <chrono>
#include <memory>

namespace velquor::test_support {

class SilentServer {
 public:
  // Listens on an ephemeral port.
  SilentServer();
  ~SilentServer();  // closes every connection, stops and joins
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int port() const;
  // Whether a client has connected, waiting up to timeout for the first one.
  bool connected_within(std::chrono::milliseconds timeout) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velquor::test_support
