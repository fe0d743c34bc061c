#pragma once
// The command access table: which command keys a page may call, from which windows and web views,
// and whether the page must be local. Built once with the generated context and never changed, so
// it is read without a lock. Which class a calling page is in (CallerOrigin) is decided in
// caller_origin.h; the gate that applies this table to a call is bridge/access_gate.h.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/glob.h"
#include "base/url.h"
#include "context/caller_origin.h"

namespace velquor::context {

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

  // The entries that grant key to this caller (pointing into this table), or nothing when it is
  // denied or not granted.
  std::optional<std::vector<const AccessEntry*>> check_access(std::string_view key, std::string_view window,
                                                       std::string_view webview,
                                                       const CallerOrigin& origin) const;
};

}  // namespace velquor::context
