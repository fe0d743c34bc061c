/*
 * Builds the program's context once and compares it with the values the program is meant to ship:
 * the main window, package and security data, the updater section and the embedded start page.
 * Values that come from the build settings are compared through the same constants, so a different
 * service origin needs no edit here. The remaining tests need no full context: they feed the asset
 * table broken data and take window records through JSON, where both key spellings, defaults and
 * error texts are fixed.
 */
#include <gtest/gtest.h>

#include "context/build_settings.h"
#include "context/context.h"

namespace velquor::context {
namespace {

// Built on first use and shared by the tests that call it. It is handed out as const, so no test
// can change what a later one sees, and references into it stay valid for the whole run.
const Context& context() {
  static const Context built = make_context();
  return built;
}

std::string dashboard() { return std::string(build::service_origin) + "/dashboard"; }

TEST(Context, MainWindowRecord) {
  // Fatal, because front() on an empty list is undefined.
  ASSERT_EQ(context().config.windows.size(), 1u);
  const auto& w = context().config.windows.front();
  EXPECT_EQ(w.label, "main");
  EXPECT_TRUE(w.create);
  EXPECT_EQ(w.url, dashboard());
  EXPECT_EQ(w.title, "فلكور - إدارة المبيعات والمخزون");
  ASSERT_TRUE(w.user_agent.has_value());
  // Length and ending together pin the string without repeating it. The ending carries the package
  // version checked in the next test, so a version change has to reach both.
  EXPECT_EQ(w.user_agent->size(), 138u);
  EXPECT_TRUE(w.user_agent->ends_with(" VelquorDesktop/1.1.2"));
  EXPECT_EQ(w.width, 1366);
  EXPECT_EQ(w.height, 768);
  EXPECT_EQ(w.min_width, 1024);
  EXPECT_EQ(w.min_height, 640);
  // Joined with "or", so the line fails as soon as one of the four is set, though the message does
  // not say which. The lines of flags below work the same way.
  EXPECT_FALSE(w.max_width || w.max_height || w.x || w.y);
  EXPECT_TRUE(w.center && w.maximized && w.visible && w.focus && w.focusable && w.decorations);
  EXPECT_TRUE(w.resizable && w.maximizable && w.minimizable && w.closable && w.shadow);
  EXPECT_TRUE(w.drag_drop_enabled && w.allow_link_preview && w.general_autofill_enabled);
  EXPECT_FALSE(w.fullscreen || w.transparent || w.always_on_top || w.always_on_bottom);
  EXPECT_FALSE(w.skip_taskbar || w.content_protected || w.incognito || w.use_https_scheme);
  EXPECT_FALSE(w.zoom_hotkeys_enabled || w.browser_extensions_enabled || w.javascript_disabled);
  EXPECT_FALSE(w.devtools || w.proxy_url || w.additional_browser_args || w.data_directory);
  EXPECT_EQ(w.scroll_bar_style, "default");
}

TEST(Context, PackageSecurityAndBundle) {
  const auto& c = context();
  EXPECT_EQ(c.package.product_name, "Velquor");
  EXPECT_EQ(c.package.version.to_string(), "1.1.2");
  EXPECT_EQ(c.package.package_name, "velquor");
  EXPECT_EQ(c.package.authors, "");
  EXPECT_EQ(c.package.description, "");
  EXPECT_EQ(c.config.identifier, build::app_identifier);
  EXPECT_FALSE(c.config.security.csp.has_value());
  EXPECT_FALSE(c.config.security.freeze_prototype);
  EXPECT_EQ(c.config.security.pattern, "brownfield");
  EXPECT_EQ(c.config.frontend_dist, "../dist");
  EXPECT_EQ(c.config.bundle_icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                      "icons/icon.ico", "icons/icon.png"}));
  EXPECT_FALSE(c.config.fixed_webview_runtime.has_value());
  EXPECT_EQ(c.access.allowed.size(), 98u);
  EXPECT_EQ(c.manifests.size(), 12u);
}

TEST(Context, ModuleSection) {
  const auto updater = context().module_config("updater");
  // The placeholder in double braces is expected literally: the stored configuration keeps it
  // unexpanded.
  const std::string endpoint =
      std::string(build::service_origin) + "/api/public/desktop-update?current={{current_version}}";
  EXPECT_EQ(updater["endpoints"], nlohmann::ordered_json::array({endpoint}));
  EXPECT_EQ(updater["pubkey"], std::string(build::updater_pubkey));
  EXPECT_EQ(updater["windows"]["installMode"], "quiet");
  // Only the updater has a section. Asking for a module without one gives a null value, not an
  // error, which the loop below relies on.
  EXPECT_EQ(context().config.modules.size(), 1u);
  for (const char* name :
       {"process", "path", "event", "window", "webview", "app", "resources", "image", "menu"}) {
    EXPECT_TRUE(context().module_config(name).is_null()) << name;
  }
}

TEST(Context, ForwardingDocument) {
  // Fatal, since the next line dereferences the pointer.
  ASSERT_NE(context().assets, nullptr);
  const auto& assets = *context().assets;
  ASSERT_EQ(assets.entries().size(), 1u);
  EXPECT_EQ(assets.entries().front().first, "/index.html");

  auto page = assets.get("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_LT(assets.entries().front().second.size(), page->size());  // stored compressed
  const std::string expected = "<!doctype html><meta charset=\"utf-8\"><title>فلكور</title>"
                               "<script>location.replace(\"" + dashboard() + "\")</script>\n";
  EXPECT_EQ(*page, expected);
  // The first newline is also the last byte, so the page is a single line with one line end.
  EXPECT_EQ(page->find('\n'), page->size() - 1);
  // Every call expands afresh and gives the same bytes.
  EXPECT_EQ(assets.get("/index.html"), page);

  // Keys are matched exactly: the leading slash is required, letter case counts, and "/" does not
  // fall back to the index page.
  for (const char* key : {"index.html", "/", "", "/index.htm", "/INDEX.HTML", "/index.html/"}) {
    EXPECT_FALSE(assets.get(key).has_value()) << key;
  }
}

TEST(AssetTable, CorruptStoredDataExpandsToNothing) {
  // The length is given explicitly because the data holds a zero byte, at which a plain literal
  // conversion would stop after two bytes. An entry with no stored data also yields no value, not
  // an empty page.
  const AssetTable table({{"/truncated", std::string_view("\x1b\x03\x00", 3)}, {"/empty", ""}});
  EXPECT_FALSE(table.get("/truncated").has_value());
  EXPECT_FALSE(table.get("/empty").has_value());
}

TEST(WindowConfig, JsonRoundTrip) {
  const auto& record = context().config.windows.front();
  const auto json = record.to_json();
  EXPECT_EQ(json["userAgent"], *record.user_agent);
  EXPECT_EQ(json["minWidth"], 1024);
  // An unset value is written as null, not left out, so the key count below does not depend on
  // which values are set. A field added to the record's JSON changes that count.
  EXPECT_TRUE(json["maxWidth"].is_null());
  EXPECT_EQ(json["generalAutofillEnabled"], true);
  EXPECT_EQ(json.size(), 63u);

  auto back = WindowConfig::from_json(json);
  ASSERT_TRUE(back.has_value()) << back.error();
  // Comparing the JSON forms covers the fields without needing an equality operator on the record.
  // A field that from_json dropped shows up if its value differs from the default.
  EXPECT_EQ(back->to_json(), json);
}

// Dashed and camel-case keys may be mixed in one object. A null leaves an optional value unset,
// and an unknown key is ignored without an error.
TEST(WindowConfig, AcceptsKebabCaseKeys) {
  auto record = WindowConfig::from_json(nlohmann::ordered_json::parse(R"({
    "label": "second", "url": "https://velquor.example/x", "user-agent": "UA",
    "min-width": 300, "drag-drop-enabled": false, "zoomHotkeysEnabled": true,
    "background-color": [1, 2, 3, 255], "proxy-url": null, "unknown-key": 1
  })"));
  ASSERT_TRUE(record.has_value()) << record.error();
  EXPECT_EQ(record->label, "second");
  EXPECT_EQ(record->user_agent, "UA");
  EXPECT_EQ(record->min_width, 300);
  EXPECT_FALSE(record->drag_drop_enabled);
  EXPECT_TRUE(record->zoom_hotkeys_enabled);
  EXPECT_EQ(record->background_color, (std::array<std::uint8_t, 4>{1, 2, 3, 255}));
  EXPECT_FALSE(record->proxy_url.has_value());
  EXPECT_EQ(record->width, 800);  // absent keys keep the record's defaults
}

// Messages name the camel-case field. Giving one field in both spellings is an error, so neither
// value silently wins, and 256 is refused as a colour byte because the largest is 255.
TEST(WindowConfig, RejectsBadInput) {
  const std::pair<const char*, const char*> cases[] = {
      {R"([])", "a window record must be a JSON object"},
      {R"({"width": "wide"})", "invalid type for \"width\": expected a number"},
      {R"({"maximized": 1})", "invalid type for \"maximized\": expected a boolean"},
      {R"({"backgroundColor": [1, 2, 3]})",
       "invalid type for \"backgroundColor\": expected an array of 4 bytes"},
      {R"({"backgroundColor": [1, 2, 3, 256]})",
       "invalid type for \"backgroundColor\": expected an array of 4 bytes"},
      {R"({"userAgent": "a", "user-agent": "b"})",
       "duplicate field \"userAgent\" (also given as \"user-agent\")"},
  };
  for (const auto& [text, error] : cases) {
    // The texts are all well-formed JSON, so the rejection comes from from_json and not from the
    // parser.
    auto record = WindowConfig::from_json(nlohmann::ordered_json::parse(text));
    ASSERT_FALSE(record.has_value()) << text;
    EXPECT_EQ(record.error(), error) << text;
  }
}

}  // namespace
}  // namespace velquor::context
