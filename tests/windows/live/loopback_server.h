#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (a free port) for the live-engine test: it serves the
// "remote" page and collects the reports that the pages post to /report.
#include <winsock2.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"

namespace velquor::live_tests {

class LoopbackServer {
 public:
  // Serves remote_page at /remote.html; false from started() when no port could be had.
  explicit LoopbackServer(std::string remote_page);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  bool started() const { return listener_ != INVALID_SOCKET; }
  // "http://127.0.0.1:<port>"
  std::string origin() const;
  // The report bodies so far, in the order they came.
  std::vector<std::string> reports() const;
  // Waits until a report containing text has come, up to timeout.
  bool wait_for_report(const std::string& text, std::chrono::milliseconds timeout) const;

 private:
  void serve();
  void answer(SOCKET client);

  std::string remote_page_;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable Mutex mutex_;
  std::vector<std::string> reports_ GUARDED_BY(mutex_);
  std::thread thread_;
};

}  // namespace velquor::live_tests
