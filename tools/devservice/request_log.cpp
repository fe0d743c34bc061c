/*
 * Turns each HTTP request into a JSON object, appended as a line to a file and kept in a vector
 * that entries() copies out. record() builds the object and its text before taking the mutex, so
 * threads wait only for the write and the push. clear() empties both stores under that same mutex.
 */
#include "request_log.h"

#include <chrono>
#include <fstream>
#include <set>

#include <fmt/chrono.h>
#include <fmt/format.h>

namespace velquor::devservice {
namespace {

// httplib adds the peer's and its own address as pseudo-headers; they were never sent.
bool is_pseudo_header(const std::string& name) {
  static const std::set<std::string> pseudo = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};
  return pseudo.contains(name);
}

std::string timestamp() {
  auto now = std::chrono::system_clock::now();
  // The remainder is the part below a second: 1700000000007 ms leaves 7, printed as 007.
  auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03}Z", fmt::gmtime(std::chrono::system_clock::to_time_t(now)), millis);
}

}  // namespace

RequestLog::RequestLog(std::filesystem::path file) : file_(std::move(file)) {}

void RequestLog::record(const httplib::Request& request) {
  nlohmann::ordered_json entry;
  entry["time"] = timestamp();
  entry["method"] = request.method;
  entry["path"] = request.path;
  auto question = request.target.find('?');
  entry["query"] = question == std::string::npos ? "" : request.target.substr(question + 1);
  nlohmann::ordered_json params = nlohmann::ordered_json::object();
  // A repeated name keeps its last value: a=1&a=2 gives "2", while "query" still shows both.
  for (const auto& [name, value] : request.params) params[name] = value;
  entry["params"] = params;
  nlohmann::ordered_json headers = nlohmann::ordered_json::object();
  for (const auto& [name, value] : request.headers) {
    if (is_pseudo_header(name)) continue;
    // Repeated headers are joined, so values a and b become "a, b".
    if (headers.contains(name)) {
      headers[name] = headers[name].get<std::string>() + ", " + value;
    } else {
      headers[name] = value;
    }
  }
  entry["headers"] = headers;

  // Invalid UTF-8 in a header must not stop the log: replace it rather than throw.
  std::string line = entry.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  MutexLock lock(mutex_);
  std::ofstream out(file_, std::ios::app);
  out << line << '\n';
  // Unlike the line written, this entry keeps invalid UTF-8 bytes, so dumping it needs the replace
  // handler too.
  entries_.push_back(std::move(entry));
}

nlohmann::ordered_json RequestLog::entries() const {
  MutexLock lock(mutex_);
  return nlohmann::ordered_json(entries_);
}

void RequestLog::clear() {
  MutexLock lock(mutex_);
  entries_.clear();
  // Opening with trunc is enough to empty the file.
  std::ofstream out(file_, std::ios::trunc);
}

}  // namespace velquor::devservice
