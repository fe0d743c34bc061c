/*
 * Answers HTTP requests on the loopback address from one background thread and keeps the posted
 * bodies for the test to read. The constructor opens the socket and starts the thread last, so the
 * page text, socket and port are set before the thread reads them and are not changed afterwards.
 * The thread accepts a connection, reads one request, answers it and closes. Two things are shared
 * while it runs: the atomic stop flag and the report list, which is touched under the mutex.
 */
#include "loopback_server.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstdlib>

namespace velquor::live_tests {
namespace {

// Enough for a page's report; a request larger than this is answered 413 and dropped.
constexpr std::size_t max_request = 1 << 20;

// Content-Length counts the body's bytes, not its characters. The Allow-Origin and Allow-Headers
// lines let a page from another origin post here with a Content-Type of its own and read the
// answer.
std::string response(int status, const char* reason, const std::string& type, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nAccess-Control-Allow-Origin: *\r\nAccess-Control-Allow-Headers: Content-Type\r\n"
         "Cache-Control: no-store\r\nConnection: close\r\n\r\n" + body;
}

void send_all(SOCKET client, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    // send() may take less than it is offered, so the loop goes on from the bytes accepted so far.
    // Each call offers at most 65536 bytes, which also keeps the length within int.
    int n = send(client, text.data() + sent, static_cast<int>(std::min<std::size_t>(text.size() - sent, 1 << 16)), 0);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

}  // namespace

LoopbackServer::LoopbackServer(std::string remote_page) : remote_page_(std::move(remote_page)) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;  // a free port
  int length = sizeof address;
  // After bind has picked the port, getsockname writes it back into address, where port_ is read
  // from below.
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 16) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    closesocket(listener);
    return;
  }
  // Set only once every step above has worked, since started() judges by this member, and before
  // the thread starts, since serve() reads it.
  listener_ = listener;
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  // The flag has to be set before the socket is closed: serve() goes round again after a failed
  // accept and leaves its loop only when it sees the flag.
  stopping_ = true;
  if (listener_ != INVALID_SOCKET) closesocket(listener_);  // ends accept()
  if (thread_.joinable()) thread_.join();
  WSACleanup();
}

std::string LoopbackServer::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> LoopbackServer::reports() const {
  MutexLock lock(mutex_);
  return reports_;
}

// Searches a copy of the list, so the mutex is free between looks and the server thread can add to
// it. The first look comes before the clock is checked, so a zero timeout still finds a report
// that is already there.
bool LoopbackServer::wait_for_report(const std::string& text, std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    for (const auto& report : reports()) {
      if (report.find(text) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// One request per connection, answered in turn: the pages send a handful.
void LoopbackServer::serve() {
  while (!stopping_) {
    SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) continue;
    DWORD five_seconds = 5000;
    // The limit holds for each recv, not for the whole request. Connections are answered one after
    // another, so a silent one would otherwise keep the rest waiting for good.
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&five_seconds), sizeof five_seconds);
    answer(client);
    closesocket(client);
  }
}

void LoopbackServer::answer(SOCKET client) {
  std::string request;
  char buffer[8192];
  std::size_t header_end = std::string::npos, body_length = 0;
  while (request.size() < max_request) {
    int n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
    // The whole text is searched after each read, because the blank line may arrive split over two
    // of them.
    if (header_end == std::string::npos && (header_end = request.find("\r\n\r\n")) != std::string::npos) {
      std::string head = request.substr(0, header_end);
      std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
      if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos) {
        // 17 is the length of the searched text, line break and colon included; strtoul skips the
        // space after it. Without this header body_length stays 0 and the request ends at the
        // blank line.
        body_length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
      }
    }
    // The 4 is the blank line's own bytes: with header_end 100 and a body of 20, the request is
    // complete at 124 bytes.
    if (header_end != std::string::npos && request.size() >= header_end + 4 + body_length) break;
  }
  if (header_end == std::string::npos || request.size() < header_end + 4 + body_length) {
    send_all(client, response(413, "Content Too Large", "text/plain", "too large"));
    return;
  }
  const std::string line = request.substr(0, request.find("\r\n"));
  // The space after each path is part of the match, so "/remote.html?x" gets 404.
  if (line.rfind("OPTIONS ", 0) == 0) {
    send_all(client, response(204, "No Content", "text/plain", ""));
  } else if (line.rfind("GET /remote.html ", 0) == 0) {
    send_all(client, response(200, "OK", "text/html; charset=utf-8", remote_page_));
  } else if (line.rfind("POST /report ", 0) == 0) {
    {
      MutexLock lock(mutex_);
      // Stored before the answer is sent, so a page that has its "ok" can count on the report
      // being listed.
      reports_.push_back(request.substr(header_end + 4, body_length));
    }
    send_all(client, response(200, "OK", "text/plain", "ok"));
  } else {
    send_all(client, response(404, "Not Found", "text/plain", "not found"));
  }
}

}  // namespace velquor::live_tests
