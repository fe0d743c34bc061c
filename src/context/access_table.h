#pragma once
// The command access table: which command keys a page may call, from which windows and web views,
// and whether the page must be local. Built once at start-up, read under the application's lock.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/glob.h"
#include "base/url.h"

namespace velquor::context {

// The class of the page that makes a call.
struct CallerOrigin {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  base::Url url;  // remote pages only

  static CallerOrigin local() { return {}; }
  static CallerOrigin remote(base::Url url) { return {Kind::remote, std::move(url)}; }
};

// The execution context an entry grants to: local pages, or remote pages matching a URL pattern.
struct EntryContext {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  std::string url_pattern;  // source text of the pattern (remote only)

  bool matches(const CallerOrigin& origin) const;
};

struct AccessEntry {
  std::optional<std::uint64_t> scope;
  std::vector<base::LabelPattern> windows;
  std::vector<base::LabelPattern> webviews;
  EntryContext context;
};

struct ScopeLists {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct AccessTable {
  std::map<std::string, std::vector<AccessEntry>, std::less<>> allowed;
  std::map<std::string, std::vector<AccessEntry>, std::less<>> denied;
  std::map<std::uint64_t, ScopeLists> command_scopes;
  std::map<std::string, ScopeLists> global_scopes;
  bool app_manifest_present = false;

  // The entries that grant key to this caller, or nothing when it is denied or not granted.
  std::optional<std::vector<AccessEntry>> check_access(std::string_view key, std::string_view window,
                                                       std::string_view webview,
                                                       const CallerOrigin& origin) const;
};

// Local when the page is served by the shell itself (the local asset origin, or a registered
// protocol host under ".localhost"); otherwise remote, carrying the page URL.
// is_registered_protocol: whether a custom protocol of that name is registered with the app.
// use_https_scheme is not consulted: a page on the asset host is local under http and https alike.
// asset_base: the platform's custom-scheme form of the asset origin (PlatformProfile::asset_base);
// when it is not an http(s) address ("shell://localhost/" on Linux), pages under it are local too.
CallerOrigin classify_origin(const base::Url& page, bool use_https_scheme,
                             const std::function<bool(std::string_view)>& is_registered_protocol,
                             std::string_view asset_base = {});

}  // namespace velquor::context
