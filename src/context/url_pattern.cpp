#include "context/url_pattern.h"

#include <optional>
#include <string>

#include "base/star_match.h"

namespace velquor::context {

using base::star_matches;
namespace {

// The defaults carry the rule for omitted parts: "*" accepts anything, while an empty port accepts
// only a URL without one.
struct PatternParts {
  std::string_view scheme, host, port, path = "*", query = "*", fragment = "*";
};

std::optional<PatternParts> split_pattern(std::string_view pattern) {
  auto scheme_end = pattern.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return std::nullopt;
  PatternParts parts;
  parts.scheme = pattern.substr(0, scheme_end);
  std::string_view rest = pattern.substr(scheme_end + 3);

  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    parts.fragment = rest.substr(hash + 1);
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    parts.query = rest.substr(question + 1);
    rest = rest.substr(0, question);
  }
  if (auto slash = rest.find('/'); slash != std::string_view::npos) {
    parts.path = rest.substr(slash);
    rest = rest.substr(0, slash);
  }
  // An IPv6 host keeps its colons inside the brackets.
  auto host_end = rest.starts_with('[') ? rest.find(']') : std::string_view::npos;
  // For "[::1]:80" the search starts at the bracket and finds the colon before 80.
  auto colon = rest.find(':', host_end == std::string_view::npos ? 0 : host_end);
  if (colon != std::string_view::npos) {
    parts.port = rest.substr(colon + 1);
    rest = rest.substr(0, colon);
  }
  parts.host = rest;
  return parts;
}

}  // namespace

bool url_pattern_matches(std::string_view pattern, const base::Url& url) {
  auto parts = split_pattern(pattern);
  if (!parts) return false;
  const std::string port = url.port ? std::to_string(*url.port) : std::string();
  // The URL parser drops a default port, so a pattern that spells it out means "no port".
  auto default_port = base::default_port(url.scheme);
  // The URL's scheme decides, so "*://h:443" matches https without a port but not http.
  if (default_port && parts->port == std::to_string(*default_port)) parts->port = {};
  return star_matches(parts->scheme, url.scheme) && star_matches(parts->host, url.host.value_or("")) &&
         star_matches(parts->port, port) && star_matches(parts->path, url.path) &&
         star_matches(parts->query, url.query.value_or("")) &&
         star_matches(parts->fragment, url.fragment.value_or(""));
}

}  // namespace velquor::context
