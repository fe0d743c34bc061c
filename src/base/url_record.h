#pragma once
// The URL parser's working form of a URL, with its path as a list of segments.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/url.h"

namespace velquor::base {

struct UrlRecord {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;
  std::vector<std::string> path;  // segments, when the path is not opaque
  std::string opaque;             // the path, when it is opaque
  bool has_opaque_path = false;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool special() const;
  // Drops the last segment, except a file URL's lone drive letter ("C:").
  void shorten_path();
};

UrlRecord url_record_of(const Url& url);
Url url_from_record(UrlRecord&& record);

bool is_special_scheme(std::string_view scheme);
// "C:" or "C|".
bool is_windows_drive_letter(std::string_view s);
// "C:" only.
bool is_normalized_windows_drive_letter(std::string_view s);
// A drive letter followed by the end, "/", "\", "?" or "#".
bool starts_with_windows_drive_letter(std::string_view s);
// "." or "%2e" in any case.
bool is_single_dot(std::string_view segment);
// "..", ".%2e", "%2e." or "%2e%2e" in any case.
bool is_double_dot(std::string_view segment);

}  // namespace velquor::base
