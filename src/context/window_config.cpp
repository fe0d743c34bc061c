#include "context/window_config.h"

#include <cmath>
#include <fmt/format.h>

#include "base/ascii.h"

namespace velquor::context {
namespace {

using json = nlohmann::ordered_json;

// Every field of the record under its camelCase key, in the order the record lists them. One list
// drives both the writer and the reader so the two cannot drift apart.
template <class Record, class Visitor>
void visit_fields(Record& w, Visitor&& field) {
  // Record is const when writing and mutable when reading. Since ordered_json keeps insertion
  // order, the order of these lines is the order of the output. A member of a new type needs both
  // a value_json and a read_value overload.
  field("label", w.label);
  field("create", w.create);
  field("url", w.url);
  field("userAgent", w.user_agent);
  field("dragDropEnabled", w.drag_drop_enabled);
  field("center", w.center);
  field("x", w.x);
  field("y", w.y);
  field("width", w.width);
  field("height", w.height);
  field("minWidth", w.min_width);
  field("minHeight", w.min_height);
  field("maxWidth", w.max_width);
  field("maxHeight", w.max_height);
  field("preventOverflow", w.prevent_overflow);
  field("resizable", w.resizable);
  field("maximizable", w.maximizable);
  field("minimizable", w.minimizable);
  field("closable", w.closable);
  field("title", w.title);
  field("fullscreen", w.fullscreen);
  field("focus", w.focus);
  field("focusable", w.focusable);
  field("transparent", w.transparent);
  field("maximized", w.maximized);
  field("visible", w.visible);
  field("decorations", w.decorations);
  field("alwaysOnBottom", w.always_on_bottom);
  field("alwaysOnTop", w.always_on_top);
  field("visibleOnAllWorkspaces", w.visible_on_all_workspaces);
  field("contentProtected", w.content_protected);
  field("skipTaskbar", w.skip_taskbar);
  field("noRedirectionBitmap", w.no_redirection_bitmap);
  field("windowClassname", w.window_classname);
  field("theme", w.theme);
  field("titleBarStyle", w.title_bar_style);
  field("trafficLightPosition", w.traffic_light_position);
  field("hiddenTitle", w.hidden_title);
  field("acceptFirstMouse", w.accept_first_mouse);
  field("tabbingIdentifier", w.tabbing_identifier);
  field("additionalBrowserArgs", w.additional_browser_args);
  field("shadow", w.shadow);
  field("windowEffects", w.window_effects);
  field("incognito", w.incognito);
  field("parent", w.parent);
  field("proxyUrl", w.proxy_url);
  field("zoomHotkeysEnabled", w.zoom_hotkeys_enabled);
  field("browserExtensionsEnabled", w.browser_extensions_enabled);
  field("useHttpsScheme", w.use_https_scheme);
  field("devtools", w.devtools);
  field("backgroundColor", w.background_color);
  field("backgroundThrottling", w.background_throttling);
  field("javascriptDisabled", w.javascript_disabled);
  field("allowLinkPreview", w.allow_link_preview);
  field("disableInputAccessoryView", w.disable_input_accessory_view);
  field("dataDirectory", w.data_directory);
  field("dataStoreIdentifier", w.data_store_identifier);
  field("scrollBarStyle", w.scroll_bar_style);
  field("limitNavigationsToAppBoundDomains", w.limit_navigations_to_app_bound_domains);
  field("activityName", w.activity_name);
  field("createdByActivityName", w.created_by_activity_name);
  field("requestedBySceneIdentifier", w.requested_by_scene_identifier);
  field("generalAutofillEnabled", w.general_autofill_enabled);
}

std::string kebab_case(std::string_view camel) {
  std::string out;
  for (char c : camel) {
    if (c >= 'A' && c <= 'Z') {
      out += '-';
      out += base::ascii_lower(c);
    } else {
      out += c;
    }
  }
  return out;
}

// Whole sizes are written as integers so that the record reads as it was written.
json number_json(double value) {
  // The limit lies below 2^53, so each whole number that passes is exact in a double and fits the
  // integer. 1366.0 is written as 1366, while 0.5 stays a fraction.
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15) {
    return static_cast<std::int64_t>(value);
  }
  return value;
}

json value_json(const std::string& v) { return v; }
json value_json(bool v) { return v; }
json value_json(double v) { return number_json(v); }
template <std::size_t N>
json value_json(const std::array<std::uint8_t, N>& v) {
  json out = json::array();
  for (auto byte : v) out.push_back(byte);
  return out;
}
// An empty optional is written as null, not left out. This template must stay below the overloads
// it calls, because plain lookup inside a template sees only what is declared before it.
template <class T>
json value_json(const std::optional<T>& v) {
  return v ? value_json(*v) : json(nullptr);
}

using ReadResult = Result<void, std::string>;

// The key is the camelCase one even when the input used kebab-case, as in: invalid type for
// "minWidth": expected a number.
ReadResult type_error(std::string_view key, std::string_view expected) {
  return make_unexpected(fmt::format("invalid type for \"{}\": expected {}", key, expected));
}

ReadResult read_value(std::string_view key, const json& j, std::string& out) {
  if (!j.is_string()) return type_error(key, "a string");
  out = j.get<std::string>();
  return {};
}
ReadResult read_value(std::string_view key, const json& j, bool& out) {
  if (!j.is_boolean()) return type_error(key, "a boolean");
  out = j.get<bool>();
  return {};
}
// Integers are accepted as well, so 800 reads as 800.0.
ReadResult read_value(std::string_view key, const json& j, double& out) {
  if (!j.is_number()) return type_error(key, "a number");
  out = j.get<double>();
  return {};
}
template <std::size_t N>
ReadResult read_value(std::string_view key, const json& j, std::array<std::uint8_t, N>& out) {
  auto expected = fmt::format("an array of {} bytes", N);
  if (!j.is_array() || j.size() != N) return type_error(key, expected);
  for (std::size_t i = 0; i < N; ++i) {
    // Negative numbers and fractions fail the unsigned test, and 256 fails the range test, so the
    // cast below cannot lose bits.
    if (!j[i].is_number_unsigned() || j[i].get<std::uint64_t>() > 255) {
      return type_error(key, expected);
    }
    out[i] = static_cast<std::uint8_t>(j[i].get<std::uint64_t>());
  }
  return {};
}
// null clears an optional member, whereas for a plain member it is a type error. The value is read
// into a temporary, so a failed read leaves out unchanged.
template <class T>
ReadResult read_value(std::string_view key, const json& j, std::optional<T>& out) {
  if (j.is_null()) {
    out.reset();
    return {};
  }
  T value{};
  if (auto ok = read_value(key, j, value); !ok) return ok;
  out = std::move(value);
  return {};
}

}  // namespace

// Every field is written, including those that hold their defaults.
nlohmann::ordered_json WindowConfig::to_json() const {
  json out = json::object();
  visit_fields(*this, [&](const char* key, const auto& value) { out[key] = value_json(value); });
  return out;
}

Result<WindowConfig, std::string> WindowConfig::from_json(const nlohmann::ordered_json& value) {
  if (!value.is_object()) {
    return make_unexpected(std::string("a window record must be a JSON object"));
  }
  WindowConfig record;
  ReadResult status;
  visit_fields(record, [&](const char* key, auto& field) {
    // The visitor cannot stop early, so after an error the remaining fields are skipped and the
    // first error survives.
    if (!status) return;
    const std::string kebab = kebab_case(key);
    auto camel_it = value.find(key);
    // A key without capitals, such as "url", has one spelling. Looking it up twice would report it
    // as a duplicate of itself.
    auto kebab_it = kebab == key ? value.end() : value.find(kebab);
    if (camel_it != value.end() && kebab_it != value.end()) {
      status = make_unexpected(fmt::format("duplicate field \"{}\" (also given as \"{}\")", key, kebab));
      return;
    }
    auto it = camel_it != value.end() ? camel_it : kebab_it;
    // A field found under neither spelling is left at its default. Keys that match no field are
    // never looked at, so they cause no error.
    if (it != value.end()) status = read_value(key, *it, field);
  });
  if (!status) return make_unexpected(status.error());
  return record;
}

}  // namespace velquor::context
