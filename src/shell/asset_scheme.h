#pragma once
// The local asset scheme: serves the embedded frontend, and nothing else, to the web view.
#include <string>
#include <string_view>

#include "context/asset_table.h"
#include "platform/types.h"

namespace velquor::shell {

// The asset path of a request address: query and fragment cut off, the "shell://localhost"
// prefix removed, percent-decoded, one trailing and one leading "/" dropped; "index.html" when
// empty.
std::string asset_path(std::string_view request_url);

// The answer for one request: the first of path, path.html, path/index.html, index.html that the
// table holds (200), or 500 "asset not found: " + path. window_origin is the
// Access-Control-Allow-Origin value.
platform::SchemeResponse answer_asset_request(const context::AssetTable& assets,
                                              std::string_view window_origin,
                                              std::string_view request_url);

// A handler over assets, which must outlive it.
platform::SchemeHandler make_asset_scheme_handler(const context::AssetTable& assets,
                                                  std::string window_origin);

}  // namespace velquor::shell
