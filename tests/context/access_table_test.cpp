/*
 * Checks how permission manifests and a grant become a table of command keys, and how that table
 * answers a caller. The tests of the resolved table start from program_table(), then inspect its
 * entries or call check_access with a key, a window label, a web view label and an origin. Other
 * tests take the parts alone: manifest contents, the error for an unknown permission, URL pattern
 * matching and the classing of a page as local or remote. Tables are built inside each test, so a
 * test may change its own without affecting another.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "context/access_grant.h"
#include "context/access_table.h"
#include "context/manifest.h"
#include "context/url_pattern.h"

namespace velquor::context {
namespace {

AccessTable program_table() {
  auto table = resolve_access_table(program_manifests(), {program_grant()});
  // The streamed message is evaluated only when the check fails, so error() is read only when
  // there is no table.
  EXPECT_TRUE(table.has_value()) << table.error();
  return std::move(*table);
}

// A bad URL in a case is reported without stopping the test: the fallback is an empty Url, so the
// remaining cases still run.
base::Url url(std::string_view text) {
  auto parsed = base::parse_url(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(base::Url{});
}

TEST(AccessTable, GrantsNinetyEightKeysByModule) {
  const auto table = program_table();
  std::map<std::string, int> per_module;
  for (const auto& [key, entries] : table.allowed) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    // The prefix "plugin:" is 7 characters long. In "plugin:app|version" the bar stands at 10, so
    // 10 - 7 = 3 characters are taken and the count goes to "app".
    per_module[key.substr(7, key.find('|') - 7)]++;
    // This must stop the test on failure, since front() on an empty list is undefined.
    ASSERT_EQ(entries.size(), 1u) << key;
    const auto& entry = entries.front();
    EXPECT_FALSE(entry.scope.has_value());
    ASSERT_EQ(entry.windows.size(), 1u);
    EXPECT_EQ(entry.windows.front().source(), "main");
    EXPECT_TRUE(entry.webviews.empty());
    EXPECT_EQ(entry.context.kind, EntryContext::Kind::local);
  }
  const std::map<std::string, int> expected{
      {"app", 8},  {"event", 4},     {"image", 5}, {"menu", 22},   {"path", 8},   {"process", 2},
      {"resources", 1}, {"tray", 12}, {"updater", 4}, {"webview", 4}, {"window", 28}};
  // Comparing whole maps also catches a module that is missing or was never expected, which a
  // check per module could overlook.
  EXPECT_EQ(per_module, expected);
  EXPECT_EQ(table.allowed.size(), 98u);
  EXPECT_TRUE(table.denied.empty());
  EXPECT_TRUE(table.command_scopes.empty());
  EXPECT_TRUE(table.global_scopes.empty());
  EXPECT_FALSE(table.app_manifest_present);
}

TEST(AccessTable, HoldsExactKeys) {
  const auto table = program_table();
  for (const char* key :
       {"plugin:app|version", "plugin:app|shell_version", "plugin:process|exit",
        "plugin:process|restart", "plugin:updater|download_and_install", "plugin:window|title",
        "plugin:window|internal_toggle_maximize", "plugin:webview|internal_toggle_devtools",
        "plugin:menu|set_as_help_menu_for_nsapp", "plugin:tray|set_show_menu_on_left_click",
        "plugin:resources|close", "plugin:path|resolve_directory", "plugin:event|emit_to",
        "plugin:image|from_bytes"}) {
    EXPECT_EQ(table.allowed.count(key), 1u) << key;
  }
  // Near misses of real keys: a command left out of the grant, the manifest's "core:" prefix kept
  // in the key, and the hyphen of a permission name where the key has an underscore.
  for (const char* key : {"plugin:window|set_title", "plugin:app|exit", "plugin:core:app|version",
                          "plugin:app|shell-version", "plugin:webview|print"}) {
    EXPECT_EQ(table.allowed.count(key), 0u) << key;
  }
}

TEST(Manifests, HoldAllowAndDenyForEveryCommand) {
  const auto manifests = program_manifests();
  const std::map<std::string, std::size_t> commands{
      {"core", 0},        {"core:app", 16},  {"core:event", 4},     {"core:image", 5},
      {"core:menu", 22},  {"core:path", 8},  {"core:resources", 1}, {"core:tray", 12},
      {"core:webview", 18}, {"core:window", 79}, {"process", 2},    {"updater", 4}};
  // Equal sizes, together with the lookup of every expected name below, leave no room for an extra
  // module.
  ASSERT_EQ(manifests.size(), commands.size());
  for (const auto& [module, count] : commands) {
    const auto& manifest = manifests.at(module);
    // Each command has one allow and one deny permission, so the 16 commands of core:app make 32.
    // The module "core" has no commands and holds only its default set.
    EXPECT_EQ(manifest.permissions.size(), 2 * count) << module;
    ASSERT_TRUE(manifest.default_set.has_value());
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");
    EXPECT_TRUE(manifest.sets.empty());
  }
  const auto& app = manifests.at("core:app");
  // Permission names use hyphens while the commands they list use underscores, so a new command
  // needs both spellings.
  EXPECT_EQ(app.permissions.at("allow-shell-version").allowed_commands,
            std::vector<std::string>{"shell_version"});
  EXPECT_EQ(app.permissions.at("deny-register-listener").denied_commands,
            std::vector<std::string>{"register_listener"});
  // The default set of "core" names other modules' sets by full name, while a module's own set
  // uses bare permission names. The checks on first and last members also pin their order.
  EXPECT_EQ(manifests.at("core").default_set->members.front(), "core:path:default");
  EXPECT_EQ(manifests.at("core:window").default_set->members.back(),
            "allow-internal-toggle-maximize");
  EXPECT_EQ(manifests.at("updater").default_set->members,
            (std::vector<std::string>{"allow-check", "allow-download", "allow-install",
                                      "allow-download-and-install"}));
}

TEST(AccessGrant, UnknownPermissionIsAnError) {
  // The module core:app exists, so it is the permission within it that cannot be found. The error
  // must quote the full name as the grant wrote it.
  Grant grant{{"core:app:allow-teleport"}, {"main"}, {}, EntryContext{}};
  auto table = resolve_access_table(program_manifests(), {grant});
  ASSERT_FALSE(table.has_value());
  EXPECT_EQ(table.error(), "unknown permission \"core:app:allow-teleport\"");
}

// One call to check_access and its expected answer; the name is printed when the case fails.
struct AccessCase {
  const char* name;
  const char* key;
  const char* window;
  const char* webview;
  bool remote;
  bool granted;
};

// The grant lists a window and no web view, so the web view label does not matter while the window
// label must match exactly. Keys are compared whole: a different case, an extra "|x" or a missing
// command finds no entry.
TEST(AccessTable, ChecksKeyLabelsAndOrigin) {
  const auto table = program_table();
  const AccessCase cases[] = {
      {"granted to a local page in main", "plugin:window|title", "main", "main", false, true},
      {"granted by window label alone", "plugin:process|exit", "main", "other", false, true},
      {"real command not granted", "plugin:window|set_title", "main", "main", false, false},
      {"remote page refused", "plugin:updater|check", "main", "main", true, false},
      {"remote listen refused", "plugin:event|listen", "main", "main", true, false},
      {"other window label refused", "plugin:window|title", "second", "main", false, false},
      {"label match is whole and case-sensitive", "plugin:window|title", "Main", "main", false, false},
      {"extra | suffix refused", "plugin:window|title|x", "main", "main", false, false},
      {"letter case refused", "plugin:Window|title", "main", "main", false, false},
      {"module without command refused", "plugin:window", "main", "main", false, false},
      {"application command not in table", "do_something", "main", "main", false, false},
  };
  const auto remote = CallerOrigin::remote(url("https://velquor.example/dashboard"));
  for (const auto& c : cases) {
    auto result = table.check_access(c.key, c.window, c.webview, c.remote ? remote : CallerOrigin::local());
    EXPECT_EQ(result.has_value(), c.granted) << c.name;
    // A granted call returns the entries that matched. Each key in this table has a single entry,
    // so one is expected.
    if (result) {
      EXPECT_EQ(result->size(), 1u) << c.name;
    }
  }
}

// The grant names the window "main": a local page in any other window is refused every key, even
// in a web view labelled "main", while the same page in "main" is granted each of them.
TEST(AccessTable, OtherWindowIsRefusedEveryKeyWhateverItsWebview) {
  const auto table = program_table();
  // Without this an empty table would pass, because the loop would check nothing.
  ASSERT_FALSE(table.allowed.empty());
  for (const auto& [key, entries] : table.allowed) {
    EXPECT_FALSE(table.check_access(key, "second", "main", CallerOrigin::local())) << key;
    EXPECT_FALSE(table.check_access(key, "", "main", CallerOrigin::local())) << key;
    EXPECT_TRUE(table.check_access(key, "main", "main", CallerOrigin::local())) << key;
  }
}

TEST(AccessTable, DenialWinsWhateverTheLabels) {
  auto table = program_table();
  // The denial lists no windows and no web views, yet it must still apply to the call from main.
  AccessEntry denial;
  denial.context = EntryContext{};
  // Denials are stored per key, so scale_factor in the same module keeps its grant.
  table.denied["plugin:window|title"].push_back(denial);
  EXPECT_FALSE(table.check_access("plugin:window|title", "main", "main", CallerOrigin::local()));
  // A denial for local pages says nothing about remote ones, which are refused by the grant anyway.
  EXPECT_TRUE(table.check_access("plugin:window|scale_factor", "main", "main", CallerOrigin::local()));
}

TEST(AccessTable, RemoteEntryMatchesByUrlPattern) {
  AccessTable table;
  AccessEntry entry;
  entry.context = EntryContext{EntryContext::Kind::remote, "https://*.velquor.example/*"};
  // Only a web view pattern is set and the window list stays empty. The call from window "x"
  // therefore matches through its web view label, "main" against "ma*".
  entry.webviews.push_back(*base::LabelPattern::compile("ma*"));
  table.allowed["plugin:app|version"].push_back(entry);
  EXPECT_TRUE(table.check_access("plugin:app|version", "x", "main",
                                 CallerOrigin::remote(url("https://app.velquor.example/dashboard"))));
  // The host merely contains the expected name; it does not end in ".velquor.example", so the star
  // cannot cover it.
  EXPECT_FALSE(table.check_access("plugin:app|version", "x", "main",
                                  CallerOrigin::remote(url("https://velquor.example.evil/dashboard"))));
  // An entry for remote pages gives nothing to local ones, even when key and label match.
  EXPECT_FALSE(table.check_access("plugin:app|version", "x", "main", CallerOrigin::local()));
}

struct PatternCase {
  const char* pattern;
  const char* url;
  bool matches;
};

TEST(UrlPattern, LiteralComponentsAndStars) {
  // A leading "*." needs a subdomain, so the bare domain fails. Text that is no pattern matches
  // nothing.
  const PatternCase cases[] = {
      {"https://velquor.example/dashboard", "https://velquor.example/dashboard", true},
      {"https://velquor.example/dashboard", "https://velquor.example/dashboard?x=1", true},
      {"https://velquor.example/dashboard", "https://velquor.example/other", false},
      {"https://velquor.example", "https://velquor.example/any/path", true},
      {"https://velquor.example/*", "https://velquor.example:8443/x", false},
      {"https://velquor.example:443/*", "https://velquor.example/x", true},
      {"https://velquor.example:*/*", "https://velquor.example:8443/x", true},
      {"https://*.velquor.example/*", "https://velquor.example/x", false},
      {"http://velquor.example/*", "https://velquor.example/x", false},
      {"https://velquor.example/*?a=*", "https://velquor.example/x?a=1", true},
      {"https://velquor.example/*#top", "https://velquor.example/x#bottom", false},
      {"not a pattern", "https://velquor.example/x", false},
      // An IPv6 literal is one host, brackets and all; its colons are not a port's.
      {"https://[::1]/*", "https://[::1]/x", true},
      {"https://[::1]:8443/*", "https://[::1]:8443/x", true},
      {"https://[::1]/*", "https://[::1]:8443/x", false},
      {"https://[::1]/*", "https://[::2]/x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(url_pattern_matches(c.pattern, url(c.url)), c.matches) << c.pattern << " vs " << c.url;
  }
}

// A page URL set against the asset origin that the base and the https flag produce together.
struct OriginCase {
  const char* asset_base;
  bool use_https_scheme;
  const char* url;
  bool local;
};

TEST(ClassifyOrigin, LocalOnlyForTheExactAssetOrigin) {
  constexpr const char* windows = "http://shell.localhost/";
  constexpr const char* linux = "shell://localhost/";
  const OriginCase cases[] = {
      {windows, false, "http://shell.localhost/", true},
      {windows, false, "http://shell.localhost:80/index.html?x#y", true},
      // Another port or scheme on the same host is another server, wherever *.localhost resolves.
      {windows, false, "http://shell.localhost:8080/x", false},
      {windows, false, "https://shell.localhost/index.html", false},
      {windows, false, "https://shell.localhost:4443/x", false},
      {windows, true, "https://shell.localhost/", true},
      {windows, true, "http://shell.localhost/", false},
      // The program registers no protocols of its own: another *.localhost name is not the shell.
      {windows, false, "http://reports.localhost/", false},
      {windows, false, "http://localhost/", false},
      {windows, false, "http://shell.localhost.evil.example/", false},
      {windows, false, "ftp://shell.localhost/", false},
      {windows, false, "https://127.0.0.1:47321/dashboard", false},
      {windows, false, "https://velquor.example/dashboard", false},
      {windows, false, "shell://localhost/index.html", false},
      {linux, false, "shell://localhost/index.html", true},
      {linux, true, "shell://localhost/", true},
      {linux, false, "shell://localhost:1/", false},
      {linux, false, "shell://elsewhere/index.html", false},
      {linux, false, "http://shell.localhost/", false},
      {linux, false, "https://127.0.0.1:47321/dashboard", false},
  };
  for (const auto& c : cases) {
    auto origin = classify_origin(url(c.url), asset_origin(c.asset_base, c.use_https_scheme));
    EXPECT_EQ(origin.kind == CallerOrigin::Kind::local, c.local) << c.asset_base << " " << c.url;
    // A remote origin must carry the page's URL, because remote entries are matched against it.
    if (!c.local) {
      EXPECT_EQ(origin.url.href(), url(c.url).href()) << c.url;
    }
  }
}

}  // namespace
}  // namespace velquor::context
