// The updater configuration, the module set-up, the builder and the build.
#include <gtest/gtest.h>

#include <ostream>

#include "loopback_updater.h"
#include "updater/config.h"
#include "updater/offer.h"
#include "updater/settings.h"
#include "updater/updater.h"

namespace velquor::updater {
namespace {

using test::version;

// name becomes the end of the test's name, so it must be unique and hold only letters, digits and
// underscores. error is the whole message, compared exactly.
struct ConfigErrorCase {
  const char* name;
  const char* json;
  const char* error;
};

// Test names show the case, not its bytes.
void PrintTo(const ConfigErrorCase& c, std::ostream* os) { *os << c.name; }

class ConfigErrors : public ::testing::TestWithParam<ConfigErrorCase> {};

TEST_P(ConfigErrors, AreTheReadersTexts) {
  // The raw text is handed over, not a parsed Json, so a key written twice still reaches the
  // reader as two.
  auto config = parse_updater_config_text(GetParam().json);
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error(), GetParam().error);
}

// A field's two spellings count as one key, and the message names the camelCase one whichever came
// first: windows_both_spellings writes `install-mode` before `installMode`, both `quiet`, and is
// refused although the values agree. Variants are matched by exact case, so `Quiet` is not
// `quiet`.
INSTANTIATE_TEST_SUITE_P(
    UpdaterConfig, ConfigErrors,
    ::testing::Values(
        ConfigErrorCase{"no_pubkey", R"({"endpoints":[]})", "missing field `pubkey`"},
        ConfigErrorCase{"capital_mode", R"({"pubkey":"k","windows":{"installMode":"Quiet"}})",
                        "unknown variant `Quiet`, expected one of `basicUi`, `quiet`, `passive`"},
        ConfigErrorCase{"both_spellings", R"({"pubkey":"k","allowDowngrades":true,"allow-downgrades":false})",
                        "duplicate field `allowDowngrades`"},
        ConfigErrorCase{"written_twice", R"({"pubkey":"k","pubkey":"j"})", "duplicate field `pubkey`"},
        ConfigErrorCase{"windows_both_spellings",
                        R"({"pubkey":"k","windows":{"install-mode":"quiet","installMode":"quiet"}})",
                        "duplicate field `installMode`"},
        ConfigErrorCase{"bool_as_text", R"({"pubkey":"k","requireSignedVersion":"yes"})",
                        "invalid type: string \"yes\", expected a boolean"},
        ConfigErrorCase{"args_not_list", R"({"pubkey":"k","windows":{"installerArgs":"/S"}})",
                        "invalid type: string \"/S\", expected a sequence"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdaterConfig, ReadsBothSpellingsAndIgnoresUnknownKeys) {
  auto kebab = parse_updater_config_text(
      R"({"pubkey":"k","dangerous-insecure-transport-protocol":true,"dangerous-accept-invalid-certs":true,
          "dangerous-accept-invalid-hostnames":true,"require-signed-version":true,"allow-downgrades":true,
          "endpoints":["https://h/u?current={{current_version}}"],"something":[1,2],
          "windows":{"installer-args":["/D"],"install-mode":"basicUi","other":1}})");
  ASSERT_TRUE(kebab.has_value()) << kebab.error();
  auto camel = parse_updater_config_text(
      R"({"pubkey":"k","dangerousInsecureTransportProtocol":true,"dangerousAcceptInvalidCerts":true,
          "dangerousAcceptInvalidHostnames":true,"requireSignedVersion":true,"allowDowngrades":true,
          "endpoints":["https://h/u?current={{current_version}}"],
          "windows":{"installerArgs":["/D"],"installMode":"basicUi"}})");
  ASSERT_TRUE(camel.has_value()) << camel.error();
  // Both results go through the same expectations, so a field read under just one of its spellings
  // fails here.
  for (const auto* config : {&*kebab, &*camel}) {
    EXPECT_TRUE(config->dangerous_insecure_transport_protocol);
    EXPECT_TRUE(config->dangerous_accept_invalid_certs);
    EXPECT_TRUE(config->dangerous_accept_invalid_hostnames);
    EXPECT_TRUE(config->require_signed_version);
    EXPECT_TRUE(config->allow_downgrades);
    ASSERT_EQ(config->endpoints.size(), 1u);
    // The placeholder survives URL parsing as written; percent-encoding the braces at this point
    // would change its text.
    EXPECT_EQ(config->endpoints[0].query, "current={{current_version}}");
    ASSERT_TRUE(config->windows.has_value());
    EXPECT_EQ(config->windows->installer_args, std::vector<std::string>{"/D"});
    EXPECT_EQ(config->windows->install_mode, WindowsInstallMode::basic_ui);
  }
}

TEST(UpdaterConfig, Defaults) {
  auto bare = parse_updater_config(Json::parse(R"({"pubkey":"k"})"));
  ASSERT_TRUE(bare.has_value());
  EXPECT_FALSE(bare->windows.has_value());
  EXPECT_TRUE(bare->endpoints.empty());
  EXPECT_FALSE(bare->require_signed_version);
  // An empty `windows` object is not the same as none: it yields a section holding the defaults,
  // passive mode and no arguments, while the bare configuration yields no section at all.
  auto empty_windows = parse_updater_config(Json::parse(R"({"pubkey":"k","windows":{}})"));
  ASSERT_TRUE(empty_windows.has_value());
  ASSERT_TRUE(empty_windows->windows.has_value());
  EXPECT_EQ(empty_windows->windows->install_mode, WindowsInstallMode::passive);
  EXPECT_TRUE(empty_windows->windows->installer_args.empty());
}

// Fixes everything but the configuration and the options: a Windows target and a running version
// 1.1.2, which the offered versions further down are measured against. options is taken by value,
// so a caller can pass the same object twice.
Result<UpdaterSettings, UpdaterError> read_settings(const Json& config, UpdaterOptions options = {}) {
  return read_updater_settings(config, std::move(options), UpdaterTarget::for_windows(),
                               {"Velquor", version("1.1.2"), {"/opt/velquor/velquor", "--flag"}});
}

TEST(UpdaterSetUp, RefusesInsecureEndpointsUnlessAllowed) {
  // One insecure entry is enough to refuse the whole configuration, even behind a secure one.
  auto refused = read_settings(Json::parse(R"({"pubkey":"k","endpoints":["https://a/u","http://b/u"]})"));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "The configured updater endpoint must use a secure protocol like `https`.");
  auto allowed = read_settings(
      Json::parse(R"({"pubkey":"k","endpoints":["http://b/u"],"dangerousInsecureTransportProtocol":true})"));
  EXPECT_TRUE(allowed.has_value());
  // A reader failure comes through with its text unchanged, under the kind json.
  auto missing = read_settings(Json::parse(R"({"endpoints":[]})"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), UpdaterError::of(UpdaterErrorKind::json, "missing field `pubkey`"));
}

TEST(UpdaterSetUp, OptionsOverrideKeyAndExtendInstallerArguments) {
  UpdaterOptions options;
  options.pubkey = "override";
  options.installer_args = {"/extra"};
  // The key is replaced but the arguments are appended: `/D` from the configuration stays first
  // and `/extra` from the options follows it.
  auto with_windows = read_settings(Json::parse(R"({"pubkey":"k","windows":{"installerArgs":["/D"]}})"),
                                    options);
  ASSERT_TRUE(with_windows.has_value());
  EXPECT_EQ(with_windows->config.pubkey, "override");
  EXPECT_EQ(with_windows->config.windows->installer_args, (std::vector<std::string>{"/D", "/extra"}));
  // Extra arguments do not bring a `windows` section into being: without one in the configuration
  // it stays absent, so code that reads it must check first.
  auto without_windows = read_settings(Json::parse(R"({"pubkey":"k"})"), options);
  ASSERT_TRUE(without_windows.has_value());
  EXPECT_FALSE(without_windows->config.windows.has_value());
}

// For configurations that must be accepted, since value() is called with no check before it. The
// settings come back shared and const because the builder keeps a hold on them.
std::shared_ptr<const UpdaterSettings> program_settings(std::string_view config_json, UpdaterOptions options = {}) {
  return std::make_shared<const UpdaterSettings>(read_settings(Json::parse(config_json), std::move(options)).value());
}

TEST(UpdaterBuilder, DerivesFromTheSettings) {
  UpdaterOptions options;
  options.headers.append("X-Channel", "stable");
  auto settings = program_settings(
      R"({"pubkey":"k","endpoints":["https://h/u"],"windows":{"installMode":"quiet","installerArgs":["/D"]}})", options);
  EXPECT_EQ(settings->program.product_name, "Velquor");
  EXPECT_EQ(settings->installer_args(), std::vector<std::string>{"/D"});
  EXPECT_EQ(settings->install_mode(), WindowsInstallMode::quiet);
  auto builder = derive_builder(settings);
  // Compares pointers, not contents: the builder shares the one settings object instead of copying
  // it.
  EXPECT_EQ(builder.settings, settings);
  EXPECT_EQ(builder.headers.values("x-channel"), std::vector<std::string>{"stable"});
  EXPECT_TRUE(builder.relaunch);
  EXPECT_FALSE(builder.timeout.has_value());
  EXPECT_FALSE(builder.target.has_value());
}

TEST(UpdaterSettings, AllowDowngradesOffersAnyOtherVersion) {
  auto settings = program_settings(R"({"pubkey":"k","allowDowngrades":true})");
  auto newer_only = program_settings(R"({"pubkey":"k"})");
  // Each pair gives the expected answer with downgrades allowed, then without. Against the running
  // 1.1.2, the older 1.0.0 is offered just to the first and the same version to neither. 1.1.2+1
  // is offered to both: build metadata counts here, though semantic versioning ignores it for
  // precedence.
  const std::pair<const char*, std::pair<bool, bool>> cases[] = {
      {"1.0.0", {true, false}}, {"1.1.2", {false, false}}, {"1.1.2+1", {true, true}}, {"1.2.0", {true, true}}};
  for (const auto& [offered, expected] : cases) {
    ReleaseInfo release;
    release.version = version(offered);
    EXPECT_EQ(is_offered(*settings, release), expected.first) << offered;
    EXPECT_EQ(is_offered(*newer_only, release), expected.second) << offered;
  }
}

TEST(UpdaterBuilder, HeadersCheckNameFirstAndReplaceEarlierValues) {
  auto builder = derive_builder(program_settings(R"({"pubkey":"k"})"));
  // Two values under differently cased names, so the replacement below has to remove both, not
  // only the last one or the one spelled alike.
  builder.headers.append("X-Channel", "one");
  builder.headers.append("x-channel", "two");
  ASSERT_TRUE(builder.add_header("X-CHANNEL", "three").has_value());
  EXPECT_EQ(builder.headers.values("X-Channel"), std::vector<std::string>{"three"});
  // Name and value are both bad here and the name's error wins; the next two calls pair a good
  // name with a bad value to reach the other message.
  EXPECT_EQ(builder.add_header("bad name", "bad\nvalue").error().text(), "invalid HTTP header name");
  EXPECT_EQ(builder.add_header("X-Good", "bad\nvalue").error().text(), "failed to parse header value");
  EXPECT_EQ(builder.add_header("X-Good", "bad\x1bvalue").error().text(), "failed to parse header value");
}

TEST(UpdaterBuild, EndpointsArchAndExtractPath) {
  auto builder = derive_builder(program_settings(R"({"pubkey":"k"})"));
  builder.executable_path = "/opt/velquor/velquor";
  EXPECT_EQ(builder.build().error().text(), "Updater does not have any endpoints set.");
  builder = derive_builder(program_settings(R"({"pubkey":"k","endpoints":["https://h/u"]})"));
  builder.executable_path = "/opt/velquor/velquor";
  auto updater = builder.build();
  ASSERT_TRUE(updater.has_value()) << updater.error().text();
  EXPECT_EQ(updater->arch, "x86_64");
  EXPECT_EQ(updater->endpoints.size(), 1u);
  // The extract path is the executable's folder: `/opt/velquor/velquor` gives `/opt/velquor`. A
  // bare `velquor` names no folder, so the last build fails instead of falling back to the current
  // one.
  EXPECT_EQ(updater->extract_path, "/opt/velquor");
  builder.executable_path = "velquor";
  EXPECT_EQ(builder.build().error().text(), "Failed to determine updater package extract path.");
}

}  // namespace
}  // namespace velquor::updater
