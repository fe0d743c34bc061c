#pragma once
// The small part of URL Pattern matching that remote grants need: no entry of this program grants
// to remote pages, so only literal components and "*" wildcards are supported.
//
// A pattern is "scheme://host[:port][/path][?query][#fragment]". Each component matches the
// URL's component exactly, except that "*" matches any run of characters. An omitted path, query
// or fragment matches anything; an omitted port matches only the scheme's default port. A
// pattern without "://" matches nothing. User names and passwords are not looked at.
#include <string_view>

#include "base/url.h"

namespace velquor::context {

bool url_pattern_matches(std::string_view pattern, const base::Url& url);

}  // namespace velquor::context
