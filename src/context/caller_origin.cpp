#include "context/caller_origin.h"

#include <string>

namespace velquor::context {
namespace {

constexpr std::string_view localhost_suffix = ".localhost";

bool same_origin(const base::Url& a, const base::Url& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace

base::Url asset_origin(std::string_view asset_base, bool use_https_scheme) {
  auto origin = base::parse_url(asset_base);
  if (!origin) return {};
  if (use_https_scheme && origin->scheme == "http") {
    origin->scheme = "https";
    origin->port.reset();
  }
  origin->path = "/";
  return *origin;
}

CallerOrigin classify_origin(const base::Url& page, const base::Url& asset_origin,
                             const std::function<bool(std::string_view)>& is_registered_protocol) {
  if (!asset_origin.scheme.empty() && same_origin(page, asset_origin)) return CallerOrigin::local();

  const std::string_view host = page.host ? std::string_view(*page.host) : std::string_view();
  if (host.size() > localhost_suffix.size() && host.ends_with(localhost_suffix) &&
      page.scheme == asset_origin.scheme && page.port == asset_origin.port && is_registered_protocol) {
    if (is_registered_protocol(host.substr(0, host.size() - localhost_suffix.size()))) {
      return CallerOrigin::local();
    }
  }
  return CallerOrigin::remote(page);
}

}  // namespace velquor::context
