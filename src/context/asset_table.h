#pragma once
// The embedded frontend: Brotli-compressed documents keyed by absolute path.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquor::context {

class AssetTable {
 public:
  using Entry = std::pair<std::string_view, std::string_view>;  // key, compressed bytes
  explicit AssetTable(std::vector<Entry> entries) : entries_(std::move(entries)) {}

  // The expanded bytes under key ("/index.html"), expanded afresh on every call, or nothing.
  std::optional<std::string> get(std::string_view key) const;
  const std::vector<Entry>& entries() const { return entries_; }

  // The program's own table.
  static const AssetTable& embedded();

 private:
  std::vector<Entry> entries_;
};

}  // namespace velquor::context
