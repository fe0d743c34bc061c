#pragma once
// Which pages are the shell's own: the class of the page that makes a call.
#include <string_view>

#include "base/url.h"

namespace velquor::context {

struct CallerOrigin {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  base::Url url;  // remote pages only

  static CallerOrigin local() { return {}; }
  static CallerOrigin remote(base::Url url) { return {Kind::remote, std::move(url)}; }
};

// The one origin the shell serves its own pages from: the platform's asset address
// ("http://shell.localhost/", or "shell://localhost/" where the engine cannot intercept http:),
// in its https form for a window that uses the https scheme.
base::Url asset_origin(std::string_view asset_base, bool use_https_scheme);

// Local when the page's origin is exactly the asset origin (scheme, host and port); otherwise
// remote, carrying the page URL. Any other port or scheme on the same host is some other server
// and stays remote. The program registers no protocols of its own (its two schemes belong to the
// web view), so no other "<name>.localhost" origin is ever local.
CallerOrigin classify_origin(base::Url page, const base::Url& asset_origin);

}  // namespace velquor::context
