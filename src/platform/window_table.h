#pragma once
// A backend's windows by label, in creation order, each with the web view it holds. The native
// parts differ per backend; the bookkeeping (labels taken, lookups by either label, the order the
// runtime sees) is the same everywhere. Loop thread only.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/menu.h"

namespace velquor::platform {

// A backend's window and the web view it holds, with the window's own menu bar. The web view is
// released before its window, whose destruction takes the native widget with it.
template <class Window, class Webview>
struct NativeWindowRecord {
  std::unique_ptr<Window> window;
  std::unique_ptr<Webview> webview;
  std::optional<MenuSpec> menu;

  ~NativeWindowRecord() {
    webview.reset();
    window.reset();
  }
};

// REQUIRES: Record has a `webview` pointer whose label() names the web view.
template <class Record>
class WindowTable {
 public:
  Record* find_window(const std::string& label) const {
    auto it = records_.find(label);
    return it == records_.end() ? nullptr : it->second.get();
  }

  Record* find_webview(const std::string& label) const {
    for (const auto& [_, record] : records_) {
      if (record->webview && record->webview->label() == label) return record.get();
    }
    return nullptr;
  }

  // The platform's error text when a window or web view of these labels exists already.
  std::optional<std::string> label_taken(const std::string& window, const std::string& webview) const {
    if (records_.contains(window)) return "a window with label `" + window + "` already exists";
    if (find_webview(webview)) return "a webview with label `" + webview + "` already exists";
    return std::nullopt;
  }

  Record& add(const std::string& label, std::unique_ptr<Record> record) {
    order_.push_back(label);
    return *(records_[label] = std::move(record));
  }

  // Takes the window out of the table; the caller destroys it once nothing can find it any more.
  std::unique_ptr<Record> take(const std::string& label) {
    auto it = records_.find(label);
    if (it == records_.end()) return nullptr;
    auto record = std::move(it->second);
    records_.erase(it);
    std::erase(order_, label);
    return record;
  }

  const std::vector<std::string>& labels() const { return order_; }

  // (window label, web-view label) in creation order.
  std::vector<std::pair<std::string, std::string>> webviews() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& label : order_) {
      if (auto* record = find_window(label)) out.emplace_back(label, record->webview->label());
    }
    return out;
  }

  void clear() {
    records_.clear();
    order_.clear();
  }

 private:
  std::vector<std::string> order_;
  std::map<std::string, std::unique_ptr<Record>> records_;
};

}  // namespace velquor::platform
