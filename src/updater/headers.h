#pragma once
// HTTP request headers: an ordered multi-map whose names compare case-insensitively.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquor::updater {

class HeaderMap {
 public:
  using Entry = std::pair<std::string, std::string>;

  // Adds one more value under name, keeping the earlier ones.
  void append(std::string name, std::string value);
  // Drops every earlier value of name, then adds this one.
  void replace(std::string name, std::string value);
  void remove(std::string_view name);
  bool contains(std::string_view name) const;
  // Every value of name, in the order added.
  std::vector<std::string> values(std::string_view name) const;

  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  bool operator==(const HeaderMap&) const = default;

 private:
  std::vector<Entry> entries_;
};

}  // namespace velquor::updater
