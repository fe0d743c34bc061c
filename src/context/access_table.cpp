#include "context/access_table.h"

#include "context/url_pattern.h"

namespace velquor::context {
namespace {

bool any_matches(const std::vector<base::LabelPattern>& patterns, std::string_view label) {
  for (const auto& pattern : patterns) {
    if (pattern.matches(label)) return true;
  }
  return false;
}

}  // namespace

// Local and remote do not overlap: a remote entry never covers a local page, whatever its URL
// pattern.
bool EntryContext::matches(const CallerOrigin& origin) const {
  if (kind == Kind::local) return origin.kind == CallerOrigin::Kind::local;
  return origin.kind == CallerOrigin::Kind::remote && url_pattern_matches(url_pattern, origin.url);
}

std::optional<std::vector<const AccessEntry*>> AccessTable::check_access(std::string_view key,
                                                                  std::string_view window,
                                                                  std::string_view webview,
                                                                  const CallerOrigin& origin) const {
  // A denial wins over any grant, whatever the labels.
  if (auto denial = denied.find(key); denial != denied.end()) {
    for (const auto& entry : denial->second) {
      if (entry.context.matches(origin)) return std::nullopt;
    }
  }
  auto grant = allowed.find(key);
  if (grant == allowed.end()) return std::nullopt;

  // The table outlives every call: the grants are named, not copied (each entry holds its label
  // patterns and context, which copying took more time than the rest of the check).
  std::vector<const AccessEntry*> kept;
  for (const auto& entry : grant->second) {
    if (!entry.context.matches(origin)) continue;
    if (any_matches(entry.webviews, webview) || any_matches(entry.windows, window)) {
      kept.push_back(&entry);
    }
  }
  if (kept.empty()) return std::nullopt;
  return kept;
}

}  // namespace velquor::context
