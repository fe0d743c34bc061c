/*
 * Turns a JSON object into an UpdaterConfig, stopping at the first error found. Keys are looked up
 * in a table that gives both spellings of a field one index; that index selects the reader in
 * read_config_field and marks the field as seen, so two spellings of one field count as a
 * duplicate. parse_updater_config_text adds a watch over the parser's events, which still show a
 * repeated key, and then passes the finished value to parse_updater_config.
 */
#include "updater/config.h"

#include <array>
#include <set>

#include <fmt/format.h>

#include "updater/json_fields.h"

namespace velquor::updater {
namespace {

struct FieldName {
  std::string_view camel;
  std::string_view kebab;
};

// The values index kConfigFields and the seen array, so the order here must match the table row
// for row.
enum ConfigField {
  kInsecureTransport,
  kAcceptInvalidCerts,
  kAcceptInvalidHostnames,
  kEndpoints,
  kPubkey,
  kRequireSignedVersion,
  kAllowDowngrades,
  kWindows,
};

constexpr std::array<FieldName, 8> kConfigFields{{
    {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol"},
    {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs"},
    {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames"},
    {"endpoints", "endpoints"},
    {"pubkey", "pubkey"},
    {"requireSignedVersion", "require-signed-version"},
    {"allowDowngrades", "allow-downgrades"},
    {"windows", "windows"},
}};

// Same pairing with kWindowsFields: kInstallerArgs is row 0, kInstallMode row 1.
enum WindowsField { kInstallerArgs, kInstallMode };

constexpr std::array<FieldName, 2> kWindowsFields{{
    {"installerArgs", "installer-args"},
    {"installMode", "install-mode"},
}};

// Returns the row whose camelCase or kebab-case spelling equals key exactly, or -1 for an unknown
// key, which callers skip. Both "installMode" and "install-mode" give 1 in kWindowsFields.
template <std::size_t N>
int field_index(const std::array<FieldName, N>& fields, std::string_view key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (fields[i].camel == key || fields[i].kebab == key) return static_cast<int>(i);
  }
  return -1;
}

Result<WindowsInstallMode, std::string> read_install_mode(const Json& value) {
  auto text = read_string(value);
  if (!text) return make_unexpected(text.error());
  // Compares against install_mode_name so that reading and naming share one spelling; a new mode
  // must be added to this list and to the error text.
  for (auto mode : {WindowsInstallMode::basic_ui, WindowsInstallMode::quiet, WindowsInstallMode::passive}) {
    if (*text == install_mode_name(mode)) return mode;
  }
  return make_unexpected(
      fmt::format("unknown variant `{}`, expected one of `basicUi`, `quiet`, `passive`", *text));
}

Result<std::vector<base::Url>, std::string> read_endpoints(const Json& value) {
  auto texts = read_string_list(value);
  if (!texts) return make_unexpected(texts.error());
  std::vector<base::Url> endpoints;
  for (const auto& text : *texts) {
    auto url = base::parse_url(text);
    if (!url) {
      return make_unexpected(fmt::format("invalid value: string {}, expected {}",
                                         Json(text).dump(), url.error()));
    }
    endpoints.push_back(std::move(*url));
  }
  return endpoints;
}

Result<WindowsConfig, std::string> read_windows(const Json& value) {
  if (!value.is_object()) return make_unexpected(invalid_type_text(value, "struct WindowsConfig"));
  WindowsConfig windows;
  std::array<bool, kWindowsFields.size()> seen{};
  for (const auto& [key, item] : value.items()) {
    const int field = field_index(kWindowsFields, key);
    if (field < 0) continue;
    // Reached by two different keys such as installerArgs and installer-args, which JSON keeps as
    // separate members; the message uses the camelCase name for both.
    if (seen[field]) return make_unexpected(duplicate_field_text(kWindowsFields[field].camel));
    seen[field] = true;
    if (field == kInstallerArgs) {
      auto args = read_string_list(item);
      if (!args) return make_unexpected(args.error());
      windows.installer_args = std::move(*args);
    } else {
      auto mode = read_install_mode(item);
      if (!mode) return make_unexpected(mode.error());
      windows.install_mode = *mode;
    }
  }
  return windows;
}

// Sets one configuration field from its JSON value.
Result<void, std::string> read_config_field(UpdaterConfig& config, int field, const Json& item) {
  auto set_bool = [&](bool& target) -> Result<void, std::string> {
    auto flag = read_bool(item);
    if (!flag) return make_unexpected(flag.error());
    target = *flag;
    return {};
  };
  switch (field) {
    case kInsecureTransport: return set_bool(config.dangerous_insecure_transport_protocol);
    case kAcceptInvalidCerts: return set_bool(config.dangerous_accept_invalid_certs);
    case kAcceptInvalidHostnames: return set_bool(config.dangerous_accept_invalid_hostnames);
    case kRequireSignedVersion: return set_bool(config.require_signed_version);
    case kAllowDowngrades: return set_bool(config.allow_downgrades);
    case kEndpoints: {
      auto endpoints = read_endpoints(item);
      if (!endpoints) return make_unexpected(endpoints.error());
      config.endpoints = std::move(*endpoints);
      return {};
    }
    case kPubkey: {
      auto key = read_string(item);
      if (!key) return make_unexpected(key.error());
      config.pubkey = std::move(*key);
      return {};
    }
    case kWindows: {
      // An explicit null means the same as leaving the key out: windows stays without a value.
      if (item.is_null()) return {};
      auto windows = read_windows(item);
      if (!windows) return make_unexpected(windows.error());
      config.windows = std::move(*windows);
      return {};
    }
  }
  return {};
}

}  // namespace

std::string_view install_mode_name(WindowsInstallMode mode) {
  switch (mode) {
    case WindowsInstallMode::basic_ui: return "basicUi";
    case WindowsInstallMode::quiet: return "quiet";
    case WindowsInstallMode::passive: return "passive";
  }
  return "passive";
}

Result<UpdaterConfig, std::string> parse_updater_config(const Json& value) {
  if (!value.is_object()) return make_unexpected(invalid_type_text(value, "struct UpdaterConfig"));
  UpdaterConfig config;
  std::array<bool, kConfigFields.size()> seen{};
  for (const auto& [key, item] : value.items()) {
    const int field = field_index(kConfigFields, key);
    if (field < 0) continue;
    if (seen[field]) return make_unexpected(duplicate_field_text(kConfigFields[field].camel));
    seen[field] = true;
    if (auto read = read_config_field(config, field, item); !read) return make_unexpected(read.error());
  }
  // The only required field; the others keep the defaults of UpdaterConfig when absent.
  if (!seen[kPubkey]) return make_unexpected(missing_field_text("pubkey"));
  return config;
}

Result<UpdaterConfig, std::string> parse_updater_config_text(std::string_view text) {
  // A JSON value keeps one member per key, so keys written twice are caught while parsing.
  enum class Frame { config, windows, other };
  // One entry for each object or array still open: seen holds the field indexes met in it,
  // last_key the key whose value comes next.
  struct Open {
    Frame frame;
    std::set<int> seen;
    std::string last_key;
  };
  std::vector<Open> open;
  std::optional<std::string> duplicate;
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: {
        // Only the outermost object is matched against the configuration's fields, and only an
        // object directly under its windows key against the Windows fields. An object inside an
        // array there, as in "windows": [{...}], gets Frame::other, so keys repeated in it are not
        // reported.
        Frame frame = Frame::other;
        if (open.empty()) {
          frame = Frame::config;
        } else if (open.back().frame == Frame::config &&
                   field_index(kConfigFields, open.back().last_key) == kWindows) {
          frame = Frame::windows;
        }
        open.push_back({frame, {}, {}});
        break;
      }
      case Json::parse_event_t::array_start: open.push_back({Frame::other, {}, {}}); break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!open.empty()) open.pop_back();
        break;
      case Json::parse_event_t::key: {
        auto& top = open.back();
        top.last_key = parsed.get<std::string>();
        int field = -1;
        std::string_view name;
        if (top.frame == Frame::config) {
          field = field_index(kConfigFields, top.last_key);
          if (field >= 0) name = kConfigFields[field].camel;
        } else if (top.frame == Frame::windows) {
          field = field_index(kWindowsFields, top.last_key);
          if (field >= 0) name = kWindowsFields[field].camel;
        }
        // insert gives false for an index already met. In {"windows": {"installMode": "quiet",
        // "install-mode": "passive"}} the second key gives index 1 again, and duplicate becomes
        // the text for installMode. Only the first duplicate is kept.
        if (field >= 0 && !top.seen.insert(field).second && !duplicate) {
          duplicate = duplicate_field_text(name);
        }
        break;
      }
      default: break;
    }
    // Keeps every value in the result: the callback only observes.
    return true;
  };
  Json value;
  try {
    value = Json::parse(text.begin(), text.end(), watch);
  } catch (const Json::exception& e) {
    return make_unexpected(std::string(e.what()));
  }
  // A syntax error has already returned by now, and a duplicate is reported before a wrong type or
  // a missing pubkey.
  if (duplicate) return make_unexpected(*duplicate);
  return parse_updater_config(value);
}

}  // namespace velquor::updater
