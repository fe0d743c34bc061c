#pragma once
// WHATWG URL: parsing, serialisation and origins, as browsers do it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velquor::base {

struct Url {
  std::string scheme;                  // lower case, without ":"
  std::string username;                // percent-encoded
  std::string password;                // percent-encoded
  std::optional<std::string> host;     // serialised host: domain, IPv4, "[IPv6]", opaque host or ""
  std::optional<std::uint16_t> port;   // absent when default or not given
  std::string path;                    // serialised path ("/a/b", or the opaque path)
  bool opaque_path = false;
  std::optional<std::string> query;    // without "?"
  std::optional<std::string> fragment; // without "#"

  // The href: the full serialisation.
  std::string href() const;
  // ASCII serialisation of the origin: "scheme://host[:port]" for http(s)/ws(s)/ftp, "null" otherwise
  // (blob: URLs take the origin of their inner URL).
  std::string origin() const;
  bool is_special() const;
};

// REQUIRES: input is UTF-8. Returns the parse failure as a short English text.
Result<Url, std::string> parse_url(std::string_view input, const Url* base = nullptr);

// Default port of a special scheme, or nothing.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace velquor::base
