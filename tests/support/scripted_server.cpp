/*
 * Serves scripted answers over blocking sockets: one thread accepts, and each connection gets a
 * thread of its own that runs the script. The stopping_ flag is shared by them all; sends and
 * pauses look at it, so a script can end early. Shutting down sets the flag, ends the accept
 * thread and then joins the script threads, in that order.
 */
#include "support/scripted_server.h"

#include <algorithm>
#include <cctype>

namespace velquor::test_support {

std::string ScriptedConnection::read_head() {
  std::string head;
  char c = 0;
  asio::error_code error;
  // One byte at a time is plenty for a test request, and never reads into a body.
  while (head.size() < 64 * 1024 && !head.ends_with("\r\n\r\n")) {
    if (asio::read(socket_, asio::buffer(&c, 1), error) != 1 || error) return {};
    head.push_back(c);
  }
  // The loop also ends at 64 KiB, so a head without an empty line comes back as the 65536 bytes
  // read so far.
  return head;
}

bool ScriptedConnection::send(std::string_view bytes) {
  if (stopping_) return false;
  asio::error_code error;
  asio::write(socket_, asio::buffer(bytes.data(), bytes.size()), error);
  return !error;
}

bool ScriptedConnection::pause(std::chrono::milliseconds time) const {
  const auto until = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < until) {
    if (stopping_) return false;
    // Sleeping in slices of at most 10 ms lets a long pause notice the stop soon after it is set.
    std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(time, std::chrono::milliseconds(10)));
  }
  return !stopping_;
}

std::string ScriptedConnection::header(std::string_view head, std::string_view name) {
  auto lower = [](std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
  };
  const std::string text = lower(head);
  // The leading line break ties the name to the start of a line: "host" does not match inside
  // "X-Host:".
  const std::string key = "\r\n" + lower(name) + ":";
  const auto at = text.find(key);
  if (at == std::string::npos) return {};
  auto start = at + key.size();
  while (start < head.size() && head[start] == ' ') ++start;
  return std::string(head.substr(start, head.find("\r\n", start) - start));
}

// Members are built in declaration order and accepting_ is declared last, so its thread finds the
// mutex, counters and acceptor ready.
ScriptedServer::ScriptedServer(Script script)
    : script_(std::move(script)),
      acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)),
      accepting_([this] { accept_loop(); }) {}

ScriptedServer::~ScriptedServer() { stop(); }

void ScriptedServer::stop() {
  if (stopping_.exchange(true)) return;
  // A blocking accept does not notice its socket being closed: one last connection wakes it.
  {
    asio::error_code ignored;
    asio::ip::tcp::socket wake(io_);
    wake.connect(acceptor_.local_endpoint(), ignored);
    // Once this returns, served_ can gain no more threads, so the joins below cover them all.
    accepting_.join();
  }
  asio::error_code ignored;
  acceptor_.close(ignored);
  MutexLock lock(mutex_);
  for (auto& thread : served_) thread.join();
}

void ScriptedServer::accept_loop() {
  while (!stopping_) {
    asio::error_code error;
    asio::ip::tcp::socket socket(io_);
    acceptor_.accept(socket, error);
    if (error || stopping_) return;
    const int number = ++connections_;
    MutexLock lock(mutex_);
    served_.emplace_back([this, number, socket = std::move(socket)]() mutable {
      ScriptedConnection connection(std::move(socket), stopping_);
      script_(connection, number);
    });
  }
}

std::string ScriptedServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port()) + std::string(path);
}

}  // namespace velquor::test_support
