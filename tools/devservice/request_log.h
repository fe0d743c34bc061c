#pragma once
// Every request the service sees, as JSON lines in <home>/requests.jsonl and in memory.
#include <filesystem>
#include <mutex>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace velquor::devservice {

class RequestLog {
 public:
  // Appends to `file`; earlier runs' lines stay in the file but not in entries().
  explicit RequestLog(std::filesystem::path file);

  // Records method, path, raw query, decoded query parameters and headers as received.
  void record(const httplib::Request& request);
  // This run's entries since the last clear(), oldest first.
  nlohmann::ordered_json entries() const;
  // Empties the memory and the file, so a test starts from a clean log.
  void clear();

 private:
  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::vector<nlohmann::ordered_json> entries_;
};

}  // namespace velquor::devservice
