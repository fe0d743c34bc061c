/*
 * Turns the body of an update endpoint's answer into a ReleaseInfo, or into the text of the first
 * problem met. parse_release_answer makes the bounded JSON value, and interpret_release then reads
 * it field by field through the small readers in the unnamed namespace. An error travels up as
 * text, so the caller gets a filled release or none. Which form the answer has is settled last:
 * with platforms it is a map, without them a single entry.
 */
#include "updater/release.h"

#include <fmt/format.h>

#include "base/json_input.h"
#include "base/url.h"
#include "updater/json_fields.h"

namespace velquor::updater {
namespace {

// A member that is absent or null reads as nothing.
const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// The parsed URL only serves as a check: the caller gets the text as the answer wrote it.
Result<std::string, std::string> read_url(const Json& value) {
  auto text = read_string(value);
  if (!text) return text;
  if (auto url = base::parse_url(*text); !url) {
    return make_unexpected(fmt::format("invalid value: string {}, expected {}", value.dump(), url.error()));
  }
  return text;
}

// Looks members up with find rather than member(), so a null url or signature goes to its reader
// instead of counting as a missing field.
Result<ReleaseManifestPlatform, std::string> read_platform(const Json& value) {
  if (!value.is_object()) {
    return make_unexpected(invalid_type_text(value, "struct ReleaseManifestPlatform"));
  }
  auto url_value = value.find("url");
  if (url_value == value.end()) return make_unexpected(missing_field_text("url"));
  auto url = read_url(*url_value);
  if (!url) return make_unexpected(url.error());
  auto signature_value = value.find("signature");
  if (signature_value == value.end()) return make_unexpected(missing_field_text("signature"));
  auto signature = read_string(*signature_value);
  if (!signature) return make_unexpected(signature.error());
  return ReleaseManifestPlatform{std::move(*url), std::move(*signature)};
}

Result<PlatformMap, std::string> read_platforms(const Json& value) {
  if (!value.is_object()) return make_unexpected(invalid_type_text(value, "a map"));
  PlatformMap platforms;
  for (const auto& [key, item] : value.items()) {
    // One bad entry refuses the whole answer, whichever platform it belongs to.
    auto platform = read_platform(item);
    if (!platform) return make_unexpected(platform.error());
    platforms.insert_or_assign(key, std::move(*platform));
  }
  return platforms;
}

// Accepts name as a second spelling of version. Presence is judged by contains, so a null still
// counts: a null version beside a name is a duplicate, not a fallback to name.
Result<base::Version, std::string> read_version(const Json& answer) {
  const bool has_version = answer.contains("version");
  const bool has_name = answer.contains("name");
  if (has_version && has_name) return make_unexpected(duplicate_field_text("version"));
  if (!has_version && !has_name) return make_unexpected(missing_field_text("version"));
  auto text = read_string(answer.at(has_version ? "version" : "name"));
  if (!text) return make_unexpected(text.error());
  // A view into text, trimmed without copying, so text must live until the parse below. Every
  // leading v goes: "vv1.2.0" is parsed as "1.2.0".
  std::string_view version = *text;
  while (version.starts_with('v')) version.remove_prefix(1);
  return base::parse_version(version);
}

}  // namespace

Result<Json, std::string> parse_release_answer(std::string_view body) {
  return base::parse_json_input(body, base::json_input_max_depth, kMaxReleaseValues);
}

Result<ReleaseInfo, std::string> interpret_release(const Json& answer) {
  if (!answer.is_object()) return make_unexpected(invalid_type_text(answer, "struct RemoteRelease"));
  ReleaseInfo release;
  auto version = read_version(answer);
  if (!version) return make_unexpected(version.error());
  release.version = std::move(*version);

  if (const Json* notes = member(answer, "notes")) {
    auto text = read_string(*notes);
    if (!text) return make_unexpected(text.error());
    release.notes = std::move(*text);
  }
  if (const Json* pub_date = member(answer, "pub_date")) {
    auto text = read_string(*pub_date);
    if (!text) return make_unexpected(text.error());
    auto date = base::parse_rfc3339(*text);
    if (!date) return make_unexpected(fmt::format("invalid value for `pub_date`: {}", date.error()));
    release.pub_date = *date;
  }
  // Every field is read with its type first, also the top-level entry a static answer ignores.
  std::optional<std::string> url;
  if (const Json* url_value = member(answer, "url")) {
    auto text = read_url(*url_value);
    if (!text) return make_unexpected(text.error());
    url = std::move(*text);
  }
  std::optional<std::string> signature;
  if (const Json* signature_value = member(answer, "signature")) {
    auto text = read_string(*signature_value);
    if (!text) return make_unexpected(text.error());
    signature = std::move(*text);
  }
  // A platforms member decides for the static form, even as an empty object; the top-level url and
  // signature were checked but are dropped. With platforms null or absent, the dynamic form below
  // needs both.
  if (const Json* platforms = member(answer, "platforms")) {
    auto map = read_platforms(*platforms);
    if (!map) return make_unexpected(map.error());
    release.packages = std::move(*map);
    return release;
  }
  if (!url) return make_unexpected(std::string("the `url` field was not set on the updater response"));
  if (!signature) {
    return make_unexpected(std::string("the `signature` field was not set on the updater response"));
  }
  release.packages = ReleaseManifestPlatform{std::move(*url), std::move(*signature)};
  return release;
}

}  // namespace velquor::updater
