#pragma once
// Every request the service sees, as JSON lines in <home>/requests.jsonl and in memory.
#include <filesystem>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "base/mutex.h"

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
  mutable Mutex mutex_;  // also keeps the file's lines whole and in the order of entries_
  std::filesystem::path file_;
  std::vector<nlohmann::ordered_json> entries_ GUARDED_BY(mutex_);
};

}  // namespace velquor::devservice
