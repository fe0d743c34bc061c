// The automatic cycle through the proxy a desktop user sets in GNOME's network settings: a
// configuration script, or a manual proxy with a user name and password. The settings live in a
// GSettings key file of the test's own and the proxy variables are cleared, so the machine's real
// settings cannot reach in.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

#include "base/base64.h"
#include "os/system_proxy.h"
#include "support/test_proxy.h"
#include "updater/cycle.h"
#include "updater/install_test_support.h"
#include "updater/loopback_updater.h"

namespace velquor::updater {
namespace {
namespace fs = std::filesystem;

using test_support::TestProxy;
using test_support::TlsServer;

constexpr const char* kOnePerProcess =
    "libproxy reads the desktop's settings once per process: run each case alone (CTest does)";

// GNOME's "Automatic" proxy with a configuration script, loopback not excepted.
std::string script_settings(const TestProxy& script_server) {
  return "[system/proxy]\nmode='auto'\nignore-hosts=@as []\nautoconfig-url='http://" + script_server.address() +
         "/proxy.pac'\n";
}

void serve_script(TestProxy& script_server, const std::string& body) {
  script_server.serve("/proxy.pac", "application/x-ns-proxy-autoconfig",
                      "function FindProxyForURL(url, host) {\n" + body + "\n}\n");
}

class DesktopProxy : public testing::Test {
 protected:
  // The desktop's proxy settings as GNOME keeps them; libproxy starts reading them at the first
  // request of the process, so only the first case of a process can set them: false for the others.
  bool use_desktop_settings(const std::string& settings) {
    static bool used = false;
    if (used) return false;
    used = true;
    fs::create_directories(scratch.path() / "config" / "glib-2.0" / "settings");
    std::ofstream(scratch.path() / "config" / "glib-2.0" / "settings" / "keyfile") << settings;
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy",
                             "NO_PROXY", "GNOME_DESKTOP_SESSION_ID", "KDE_FULL_SESSION", "PX_CONFIG_ORDER"}) {
      unsetenv(name);
    }
    setenv("DESKTOP_SESSION", "gnome", 1);
    setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
    setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
    return true;
  }

  // An endpoint offering 1.2.0 with a package signed by another key: the cycle checks, downloads
  // and refuses, so both requests are made.
  void serve_release() {
    server.routes().Get("/u", [this](const httplib::Request&, httplib::Response& res) {
      Json answer = Json::parse(test::release_answer("1.2.0", server.url("/package")));
      answer["platforms"]["windows-x86_64-nsis"]["signature"] =
          base::base64_encode(test::read_fixture("prehashed.minisig"));
      res.set_content(answer.dump(), "application/json");
    });
    server.routes().Get("/package", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(test::read_fixture("installer.exe"), "application/octet-stream");
    });
    server.start();
  }

  std::string run_cycle() {
    UpdaterSettings settings = test::loopback_settings();
    settings.config.endpoints = {base::parse_url(server.url("/u")).value()};
    settings.config.pubkey = base::base64_encode(test::read_fixture("installer-key.pub"));
    RecordingEnvironment env;
    env.temp = scratch.path();
    UpdateLog log(scratch.path() / "updater.log");
    run_update_cycle(std::make_shared<const UpdaterSettings>(std::move(settings)), env, log);
    return read_file(log.path());
  }

  std::string server_authority() const { return "127.0.0.1:" + std::to_string(server.port()); }

  ScratchFolder scratch;
  TlsServer server;
};

// The script names one proxy for the release answer and another for the package: each request is
// asked for on its own. The answer's first proxy is gone, so its second carries the request.
TEST_F(DesktopProxy, ConfigurationScriptIsAskedForEachRequest) {
  TestProxy endpoint_proxy;
  TestProxy package_proxy;
  const std::string gone = [] {
    TestProxy closed;
    return closed.address();
  }();
  serve_script(endpoint_proxy,
               "if (host == 'unrelated.test') return 'DIRECT';\n"
               "if (url.indexOf('/package') >= 0) return 'PROXY " +
                   package_proxy.address() +
                   "';\n"
                   "return 'PROXY " +
                   gone + "; PROXY " + endpoint_proxy.address() + "; DIRECT';");
  if (!use_desktop_settings(script_settings(endpoint_proxy))) GTEST_SKIP() << kOnePerProcess;
  serve_release();

  EXPECT_EQ(os::system_proxies_for("https://updates.test/u"),
            (std::vector<std::string>{"http://" + gone, "http://" + endpoint_proxy.address(), ""}));
  EXPECT_EQ(os::system_proxies_for("https://unrelated.test/"), std::vector<std::string>{""});

  const std::string log = run_cycle();
  EXPECT_EQ(endpoint_proxy.targets(), std::vector<std::string>{server_authority()});
  EXPECT_EQ(package_proxy.targets(), std::vector<std::string>{server_authority()});
  const std::string tried = "request to 127.0.0.1: proxy " + gone + " (system settings)\n";
  const std::string carried = "request to 127.0.0.1: proxy " + endpoint_proxy.address() + " (system settings)\n";
  EXPECT_LT(log.find(tried), log.find(carried)) << log;
  EXPECT_NE(log.find(carried), std::string::npos) << log;
  EXPECT_NE(log.find("request to 127.0.0.1: proxy " + package_proxy.address() + " (system settings)\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("download of version 1.2.0 refused: The signature was created with a different key"),
            std::string::npos)
      << log;
}

// A script's proxy that wants a password nobody gave: the check ends with the proxy's refusal.
TEST_F(DesktopProxy, ScriptProxyThatWantsAPasswordIsRefusedCleanly) {
  TestProxy proxy("office:s3cret");
  serve_script(proxy, "return 'PROXY " + proxy.address() + "';");
  if (!use_desktop_settings(script_settings(proxy))) GTEST_SKIP() << kOnePerProcess;
  serve_release();

  const std::string log = run_cycle();
  EXPECT_NE(log.find("update check failed: error sending request for url (" + server.url("/u") + "): the proxy " +
                     proxy.address() + " asks for authentication (Basic)"),
            std::string::npos)
      << log;
  EXPECT_EQ(proxy.passed(), 0);
}

// A manual proxy with the desktop's user name and password: Basic is answered with them, and the
// log holds neither.
TEST_F(DesktopProxy, ManualProxyWithCredentialsIsAnswered) {
  TestProxy proxy("office:s3cret");
  const std::string port = std::to_string(proxy.port());
  const std::string settings =
      "[system/proxy]\nmode='manual'\nignore-hosts=@as []\n\n"
      "[system/proxy/http]\nhost='127.0.0.1'\nport=" +
      port +
      "\nuse-authentication=true\n"
      "authentication-user='office'\nauthentication-password='s3cret'\n\n"
      "[system/proxy/https]\nhost='127.0.0.1'\nport=" +
      port + "\n";
  if (!use_desktop_settings(settings)) GTEST_SKIP() << kOnePerProcess;
  serve_release();

  const std::string log = run_cycle();
  EXPECT_EQ(proxy.targets(), (std::vector<std::string>{server_authority(), server_authority()}));
  EXPECT_NE(log.find("request to 127.0.0.1: proxy " + proxy.address() + " (system settings)\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("download of version 1.2.0 refused"), std::string::npos) << log;
  EXPECT_EQ(log.find("office"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos) << log;
}

}  // namespace
}  // namespace velquor::updater
