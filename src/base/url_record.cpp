#include "base/url_record.h"

#include "base/ascii.h"

namespace velquor::base {
namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool is_special_scheme(std::string_view scheme) {
  return scheme == "file" || default_port(scheme).has_value();
}

bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view s) {
  // "C:" and "C|/x" pass while "C:x" fails. The size tests come first so that s[2] is not read
  // from a two-character string.
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  return s.size() == 2 || s[2] == '/' || s[2] == '\\' || s[2] == '?' || s[2] == '#';
}

bool is_single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }

bool is_double_dot(std::string_view s) {
  return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

bool UrlRecord::special() const { return is_special_scheme(scheme); }

void UrlRecord::shorten_path() {
  // Just the ":" form is kept: a file path of ["C|"] becomes empty, and an already empty path
  // stays empty.
  if (scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
  if (!path.empty()) path.pop_back();
}

UrlRecord url_record_of(const Url& url) {
  UrlRecord r;
  r.scheme = url.scheme;
  r.username = url.username;
  r.password = url.password;
  r.host = url.host;
  r.port = url.port;
  r.has_opaque_path = url.opaque_path;
  if (url.opaque_path) {
    r.opaque = url.path;
  } else if (!url.path.empty()) {
    // A hierarchical path is "/" followed by its segments joined by "/".
    std::size_t start = 1;
    // "/a/b/" gives "a", "b" and "", where the empty last segment preserves the trailing slash.
    // "/" gives one empty segment, while an empty path gives none.
    while (true) {
      const std::size_t slash = url.path.find('/', start);
      r.path.push_back(url.path.substr(start, slash == std::string::npos ? slash : slash - start));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
  }
  r.query = url.query;
  r.fragment = url.fragment;
  return r;
}

Url url_from_record(UrlRecord&& r) {
  Url url;
  url.scheme = std::move(r.scheme);
  url.username = std::move(r.username);
  url.password = std::move(r.password);
  url.host = std::move(r.host);
  url.port = r.port;
  url.opaque_path = r.has_opaque_path;
  if (r.has_opaque_path) {
    url.path = std::move(r.opaque);
  } else {
    for (const std::string& segment : r.path) url.path += "/" + segment;
  }
  url.query = std::move(r.query);
  url.fragment = std::move(r.fragment);
  return url;
}

}  // namespace velquor::base
