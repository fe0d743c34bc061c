/*
 * Answers requests for embedded files from the asset table. The address is reduced to a relative
 * path, the path is expanded into four candidate keys, and the first key the table holds supplies
 * both the body and the content type. The handler calls its responder before it returns, with
 * either that asset or an error response.
 */
#include "shell/asset_scheme.h"

#include <optional>
#include <utility>
#include <vector>

#include "base/percent.h"
#include "shell/content_type.h"

namespace velquor::shell {
namespace {

// Both engines hand the handler the custom-scheme form of the address: WebView2 rewrites
// http://shell.localhost/x to it, WebKitGTK serves shell://localhost/x as it is.
constexpr std::string_view scheme_prefix = "shell://localhost";

// "/" + the path's components joined by "/": empty and "." components disappear, so different
// spellings of one path meet the same key. Keys only ever index the embedded table.
std::string asset_key(std::string_view path) {
  std::string key;
  std::size_t start = 0;
  // The bound includes path.size() so that the last component is handled; its end is then
  // path.size() and the next start lies past it. For example, "a//./b\c" becomes "/a/b/c".
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view component = path.substr(start, end - start);
    if (!component.empty() && component != ".") {
      key += '/';
      key += component;
    }
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

}  // namespace

std::string asset_path(std::string_view request_url) {
  // The cut comes before decoding, so an encoded "?" or "#" stays part of the file name.
  std::string_view text = request_url.substr(0, request_url.find_first_of("?#"));
  std::string_view path;
  if (text.starts_with(scheme_prefix) && text.size() > scheme_prefix.size()) {
    path = text.substr(scheme_prefix.size());
  }
  if (path.ends_with('/')) path.remove_suffix(1);
  std::string decoded = base::percent_decode_lossy(path);
  // One slash is dropped at each end: "/docs/?x=1" after the prefix becomes "docs", and a bare "/"
  // becomes empty and so "index.html".
  if (!decoded.empty() && decoded.front() == '/') decoded.erase(0, 1);
  if (decoded.empty()) decoded = "index.html";
  return decoded;
}

platform::SchemeResponse answer_asset_request(const context::AssetTable& assets,
                                              std::string_view window_origin,
                                              std::string_view request_url) {
  const std::string path = asset_path(request_url);
  // Order decides: "docs" tries "/docs", "/docs.html", "/docs/index.html" and then "/index.html".
  // Because of the last one, an unknown path gets the start page with status 200, and the error
  // below is reached only when the table lacks that page too.
  const std::string candidates[] = {asset_key(path), asset_key(path + ".html"),
                                    asset_key(path + "/index.html"), asset_key("index.html")};
  for (const auto& key : candidates) {
    auto bytes = assets.get(key);
    if (!bytes) continue;
    platform::SchemeResponse response;
    response.status = 200;
    response.headers = {{"Access-Control-Allow-Origin", std::string(window_origin)},
                        {"Content-Type", asset_content_type(key, *bytes)}};
    // The bytes are moved out only after the content type has been worked out from them.
    response.body = std::move(*bytes);
    return response;
  }
  platform::SchemeResponse response;
  response.status = 500;
  response.headers = {{"Content-Type", "text/plain"},
                      {"Access-Control-Allow-Origin", std::string(window_origin)}};
  response.body = "asset not found: " + path;
  return response;
}

platform::SchemeHandler make_asset_scheme_handler(const context::AssetTable& assets,
                                                  std::string window_origin) {
  // The table is captured by reference and the origin by value, so only the table has to be kept
  // alive by the caller.
  return [&assets, origin = std::move(window_origin)](platform::SchemeRequest request,
                                                      platform::SchemeResponder respond) {
    respond(answer_asset_request(assets, origin, request.url));
  };
}

}  // namespace velquor::shell
