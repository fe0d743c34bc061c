#include <string>

#include "context/access_table.h"

namespace velquor::context {
namespace {

constexpr std::string_view asset_host = "shell.localhost";
constexpr std::string_view localhost_suffix = ".localhost";

bool same_scheme_host_port(const base::Url& a, const base::Url& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

}  // namespace

CallerOrigin classify_origin(const base::Url& page, bool /*use_https_scheme*/,
                             const std::function<bool(std::string_view)>& is_registered_protocol,
                             std::string_view asset_base) {
  // The asset origin follows the page: a page on the asset host is local under either scheme.
  const bool https = page.scheme == "https";
  const std::string asset_scheme = https ? "https" : "http";
  const std::string host = page.host.value_or("");

  if (page.scheme == asset_scheme && host == asset_host) return CallerOrigin::local();

  // The frontend is embedded rather than served from an address, so the base is the asset origin.
  if (auto base = base::parse_url(asset_scheme + "://" + std::string(asset_host) + "/");
      base && same_scheme_host_port(*base, page)) {
    return CallerOrigin::local();
  }

  if (host.size() > localhost_suffix.size() && host.ends_with(localhost_suffix) &&
      page.scheme == asset_scheme && is_registered_protocol) {
    const std::string_view name(host.data(), host.size() - localhost_suffix.size());
    if (is_registered_protocol(name)) return CallerOrigin::local();
  }

  // Where the engine cannot intercept http:, local pages live under the custom-scheme form of the
  // asset origin ("shell://localhost/").
  if (!asset_base.empty()) {
    if (auto base = base::parse_url(asset_base); base && base->scheme != "http" &&
                                                   base->scheme != "https" &&
                                                   same_scheme_host_port(*base, page)) {
      return CallerOrigin::local();
    }
  }
  return CallerOrigin::remote(page);
}

}  // namespace velquor::context
