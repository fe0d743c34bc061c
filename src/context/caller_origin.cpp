#include "context/caller_origin.h"

namespace velquor::context {
namespace {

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

CallerOrigin classify_origin(base::Url page, const base::Url& asset_origin) {
  if (!asset_origin.scheme.empty() && same_origin(page, asset_origin)) return CallerOrigin::local();
  return CallerOrigin::remote(std::move(page));
}

}  // namespace velquor::context
