/*
 * Decides whether a release is offered, picks its package for this platform and builds the Update
 * from both. The version test comes first, so a release that is not offered yields no value even
 * if it has no package for this platform. Once it is offered, a missing package is an error.
 */
#include "updater/offer.h"

#include <fmt/format.h>

namespace velquor::updater {
namespace {

// ["windows-x86_64-nsis", "windows-x86_64"]
std::string quoted_list(const std::vector<std::string>& keys) {
  std::string text = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) text += ", ";
    // Going through Json adds the quotes and escapes any special characters in the key.
    text += Json(keys[i]).dump();
  }
  return text + "]";
}

}  // namespace

bool is_offered(const UpdaterSettings& settings, const ReleaseInfo& release) {
  const base::Version& current = settings.program.current_version;
  // A caller's comparison replaces both rules below, including the downgrade setting.
  if (settings.options.version_comparator) return settings.options.version_comparator(current, release);
  // With 2.0.0 running, 1.9.0 is offered here but not by the rule below; an equal version is
  // offered by neither.
  if (settings.config.allow_downgrades) return release.version != current;
  return release.version > current;
}

std::vector<std::string> fallback_platform_keys(const UpdaterTarget& platform, std::string_view arch) {
  const std::string base = fmt::format("{}-{}", platform.os, arch);
  std::vector<std::string> keys;
  // An empty or "unknown" bundle type adds no key of its own, so "linux" and "x86_64" then give
  // just "linux-x86_64".
  if (!platform.bundle_type.empty() && platform.bundle_type != "unknown") {
    keys.push_back(base + "-" + platform.bundle_type);
  }
  keys.push_back(base);
  return keys;
}

Result<ReleaseManifestPlatform, UpdaterError> choose_platform(const Updater& updater,
                                                              const ReleaseInfo& release) {
  if (const auto* entry = std::get_if<ReleaseManifestPlatform>(&release.packages)) return *entry;
  // The packages hold either one entry or a map; std::get throws if neither is there.
  const auto& platforms = std::get<PlatformMap>(release.packages);
  // A fixed target is matched exactly and never falls back, so a miss is reported under that one
  // key.
  if (updater.target) {
    if (auto it = platforms.find(*updater.target); it != platforms.end()) return it->second;
    return make_unexpected(UpdaterError::of(
        UpdaterErrorKind::platform_missing,
        fmt::format("the platform `{}` was not found in the response `platforms` object", *updater.target)));
  }
  const auto keys = fallback_platform_keys(updater.settings->platform, updater.arch);
  // The key with the bundle type comes first, so a package made for this kind of installation wins
  // over the general one.
  for (const auto& key : keys) {
    if (auto it = platforms.find(key); it != platforms.end()) return it->second;
  }
  return make_unexpected(UpdaterError::of(
      UpdaterErrorKind::fallback_platforms_missing,
      fmt::format("None of the fallback platforms `{}` were found in the response `platforms` object",
                  quoted_list(keys))));
}

Result<std::optional<Update>, UpdaterError> offer_update(const Updater& updater, const ReleaseInfo& release,
                                                         Json&& raw_answer, const std::string& target_value) {
  if (!is_offered(*updater.settings, release)) return std::optional<Update>{};
  auto entry = choose_platform(updater, release);
  if (!entry) return make_unexpected(entry.error());

  Update update;
  update.current_version = updater.settings->program.current_version.to_string();
  update.version = release.version.to_string();
  update.date = release.pub_date;
  update.body = release.notes;
  // Moved only after both checks have passed, so the caller's answer is untouched when no update
  // results.
  update.raw_json = std::move(raw_answer);
  // The entry is a copy of the release's, so moving from it leaves the release intact.
  update.download_url = std::move(entry->url);
  update.signature = std::move(entry->signature);
  update.target = target_value;
  return std::optional<Update>(std::move(update));
}

}  // namespace velquor::updater
