#pragma once
// Updaters and updates that talk to the loopback test server, trusting its certificate authority.
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "base/base64.h"
#include "base/semver.h"
#include "base/url.h"
#include "support/tls_server.h"
#include "updater/update.h"
#include "updater/updater.h"

namespace velquor::updater::test {

inline base::Version version(std::string_view text) { return base::parse_version(text).value(); }

inline HttpClientHook trust_test_authority() {
  return [](HttpClientSettings& settings) { settings.ca_pem = test_support::test_ca_pem(); };
}

inline std::string read_fixture(std::string_view name) {
  std::ifstream in(std::string(VELQUOR_SOURCE_DIR) + "/tests/updater/data/" + std::string(name),
                   std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Settings as the module would read them, with the Windows platform values and the test key.
inline UpdaterSettings loopback_settings(std::string_view current = "1.1.2") {
  UpdaterSettings settings;
  settings.program = {"Velquor", version(current), {"/opt/velquor/velquor"}};
  settings.platform = UpdaterTarget::for_windows();
  settings.config.pubkey = base::base64_encode(read_fixture("key.pub"));
  settings.options.configure_client = trust_test_authority();
  return settings;
}

// An updater builder over settings that asks the given endpoints.
inline UpdaterBuilder loopback_builder(const std::vector<std::string>& endpoints,
                                       UpdaterSettings settings = loopback_settings()) {
  UpdaterBuilder builder = derive_builder(std::make_shared<const UpdaterSettings>(std::move(settings)));
  builder.executable_path = "/opt/velquor/velquor";
  std::vector<base::Url> urls;
  for (const auto& text : endpoints) urls.push_back(base::parse_url(text).value());
  builder.endpoints = std::move(urls);
  return builder;
}

// A static release answer for the first fallback key.
inline std::string release_answer(std::string_view version_text, std::string_view package_url) {
  return std::string(R"({"version":")") + std::string(version_text) +
         R"(","platforms":{"windows-x86_64-nsis":{"url":")" + std::string(package_url) +
         R"(","signature":"c2ln"}}})";
}

// An update for url signed like the fixtures (version 1.2.0, the fixtures' key), with the updater
// that found it.
struct Offered {
  Updater updater;
  Update update;

  // The client set up by hook in place of the one trusting the test authority.
  void with_client(HttpClientHook hook) {
    UpdaterSettings settings = *updater.settings;
    settings.options.configure_client = std::move(hook);
    updater.settings = std::make_shared<const UpdaterSettings>(std::move(settings));
  }
  void with_limits(const PackageLimits& limits) {
    UpdaterSettings settings = *updater.settings;
    settings.options.package_limits = limits;
    updater.settings = std::make_shared<const UpdaterSettings>(std::move(settings));
  }
};

inline Offered update_for(const std::string& url, std::string_view signature_fixture = "prehashed.minisig") {
  Offered offered{loopback_builder({url}).build().value(), {}};
  offered.update.version = "1.2.0";
  offered.update.download_url = url;
  offered.update.signature = base::base64_encode(read_fixture(signature_fixture));
  return offered;
}

}  // namespace velquor::updater::test
