/*
 * Writes a Url back as text and derives its origin and default port. The parts are joined as
 * stored, with no encoding here, so they must already be in serialised form. A port is written
 * whenever it is set; the parser leaves it unset when it equals the default.
 */
#include "base/url.h"

#include <fmt/format.h>

namespace velquor::base {

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const { return scheme == "file" || default_port(scheme).has_value(); }

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += '@';
    }
    out += *host;
    if (port) out += fmt::format(":{}", *port);
  } else if (!opaque_path && path.size() > 1 && path[0] == '/' && path[1] == '/') {
    // Without the "/." the first empty segment would read back as an empty host.
    out += "/.";
  }
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    auto inner = parse_url(path);
    // The inner scheme must be http or https, so this recursion goes only one level deep.
    if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
    return "null";
  }
  // "file" has no default port, so file URLs get "null" here although is_special accepts them.
  if (!default_port(scheme) || !host) return "null";
  std::string out = scheme + "://" + *host;
  if (port) out += fmt::format(":{}", *port);
  return out;
}

}  // namespace velquor::base
