// The updater configuration, the module set-up, the builder and the build.
#include <gtest/gtest.h>

#include <ostream>

#include "loopback_updater.h"
#include "updater/config.h"
#include "updater/options.h"
#include "updater/updater.h"

namespace velquor::updater {
namespace {

using test::version;

struct ConfigErrorCase {
  const char* name;
  const char* json;
  const char* error;
};

// Test names show the case, not its bytes.
void PrintTo(const ConfigErrorCase& c, std::ostream* os) { *os << c.name; }

class ConfigErrors : public ::testing::TestWithParam<ConfigErrorCase> {};

TEST_P(ConfigErrors, AreTheReadersTexts) {
  auto config = parse_updater_config_text(GetParam().json);
  ASSERT_FALSE(config.has_value());
  EXPECT_EQ(config.error(), GetParam().error);
}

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
  for (const auto* config : {&*kebab, &*camel}) {
    EXPECT_TRUE(config->dangerous_insecure_transport_protocol);
    EXPECT_TRUE(config->dangerous_accept_invalid_certs);
    EXPECT_TRUE(config->dangerous_accept_invalid_hostnames);
    EXPECT_TRUE(config->require_signed_version);
    EXPECT_TRUE(config->allow_downgrades);
    ASSERT_EQ(config->endpoints.size(), 1u);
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
  auto empty_windows = parse_updater_config(Json::parse(R"({"pubkey":"k","windows":{}})"));
  ASSERT_TRUE(empty_windows.has_value());
  ASSERT_TRUE(empty_windows->windows.has_value());
  EXPECT_EQ(empty_windows->windows->install_mode, WindowsInstallMode::passive);
  EXPECT_TRUE(empty_windows->windows->installer_args.empty());
}

TEST(UpdaterSetUp, RefusesInsecureEndpointsUnlessAllowed) {
  auto refused = set_up_updater(Json::parse(R"({"pubkey":"k","endpoints":["https://a/u","http://b/u"]})"), {},
                                UpdaterTarget::for_windows());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(), "The configured updater endpoint must use a secure protocol like `https`.");
  auto allowed = set_up_updater(
      Json::parse(R"({"pubkey":"k","endpoints":["http://b/u"],"dangerousInsecureTransportProtocol":true})"), {},
      UpdaterTarget::for_windows());
  EXPECT_TRUE(allowed.has_value());
  auto missing = set_up_updater(Json::parse(R"({"endpoints":[]})"), {}, UpdaterTarget::for_windows());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), UpdaterError::of(UpdaterErrorKind::json, "missing field `pubkey`"));
}

TEST(UpdaterSetUp, OptionsOverrideKeyAndExtendInstallerArguments) {
  UpdaterOptions options;
  options.pubkey = "override";
  options.installer_args = {"/extra"};
  auto with_windows = set_up_updater(Json::parse(R"({"pubkey":"k","windows":{"installerArgs":["/D"]}})"),
                                     options, UpdaterTarget::for_windows());
  ASSERT_TRUE(with_windows.has_value());
  EXPECT_EQ(with_windows->config.pubkey, "override");
  EXPECT_EQ(with_windows->config.windows->installer_args, (std::vector<std::string>{"/D", "/extra"}));
  auto without_windows = set_up_updater(Json::parse(R"({"pubkey":"k"})"), options, UpdaterTarget::for_windows());
  ASSERT_TRUE(without_windows.has_value());
  EXPECT_FALSE(without_windows->config.windows.has_value());
}

UpdaterState program_state(std::string_view config_json) {
  return set_up_updater(Json::parse(config_json), {}, UpdaterTarget::for_windows()).value();
}

TEST(UpdaterBuilder, DerivesFromStateAndProgram) {
  auto state = program_state(R"({"pubkey":"k","endpoints":["https://h/u"],"windows":{"installMode":"quiet","installerArgs":["/D"]}})");
  state.headers.append("X-Channel", "stable");
  auto builder = derive_builder(state, {"Velquor", version("1.1.2"), {"/opt/velquor/velquor", "--flag"}});
  EXPECT_EQ(builder.product_name, "Velquor");
  EXPECT_EQ(builder.current_version, version("1.1.2"));
  EXPECT_EQ(builder.installer_args, std::vector<std::string>{"/D"});
  EXPECT_EQ(builder.arguments, (std::vector<std::string>{"/opt/velquor/velquor", "--flag"}));
  EXPECT_EQ(builder.headers.values("x-channel"), std::vector<std::string>{"stable"});
  EXPECT_TRUE(builder.relaunch);
  EXPECT_FALSE(builder.version_comparator);
  EXPECT_FALSE(builder.timeout.has_value());
}

TEST(UpdaterBuilder, AllowDowngradesInstallsTheDifferenceComparison) {
  auto builder = derive_builder(program_state(R"({"pubkey":"k","allowDowngrades":true})"), {"Velquor", version("1.1.2"), {}});
  ASSERT_TRUE(builder.version_comparator);
  ReleaseInfo release;
  release.version = version("1.0.0");
  EXPECT_TRUE(builder.version_comparator(version("1.1.2"), release));
  release.version = version("1.1.2");
  EXPECT_FALSE(builder.version_comparator(version("1.1.2"), release));
  release.version = version("1.1.2+1");
  EXPECT_TRUE(builder.version_comparator(version("1.1.2"), release));
}

TEST(UpdaterBuilder, HeadersCheckNameFirstAndReplaceEarlierValues) {
  UpdaterBuilder builder;
  builder.headers.append("X-Channel", "one");
  builder.headers.append("x-channel", "two");
  ASSERT_TRUE(builder.add_header("X-CHANNEL", "three").has_value());
  EXPECT_EQ(builder.headers.values("X-Channel"), std::vector<std::string>{"three"});
  EXPECT_EQ(builder.add_header("bad name", "bad\nvalue").error().text(), "invalid HTTP header name");
  EXPECT_EQ(builder.add_header("X-Good", "bad\nvalue").error().text(), "failed to parse header value");
}

TEST(UpdaterBuild, EndpointsArchAndExtractPath) {
  UpdaterBuilder builder;
  builder.platform = UpdaterTarget::for_windows();
  builder.executable_path = "/opt/velquor/velquor";
  EXPECT_EQ(builder.build().error().text(), "Updater does not have any endpoints set.");
  builder.config.endpoints.push_back(base::parse_url("https://h/u").value());
  auto updater = builder.build();
  ASSERT_TRUE(updater.has_value()) << updater.error().text();
  EXPECT_EQ(updater->arch, "x86_64");
  EXPECT_EQ(updater->endpoints.size(), 1u);
  EXPECT_EQ(updater->extract_path, "/opt/velquor");
  builder.executable_path = "velquor";
  EXPECT_EQ(builder.build().error().text(), "Failed to determine updater package extract path.");
}

}  // namespace
}  // namespace velquor::updater
