// Checks, downloads and the cycle's log through a real proxy on loopback: the configured proxy, the
// proxy environment variables and the no-proxy switch, with and without the credentials the proxy
// asks for.
#include <gtest/gtest.h>

#include <cstdlib>

#include "install_test_support.h"
#include "loopback_updater.h"
#include "support/test_proxy.h"
#include "updater/check.h"
#include "updater/cycle.h"
#include "updater/proxy_route.h"

namespace velquor::updater {
namespace {

using test_support::TestProxy;
using test_support::TlsServer;

// An endpoint that answers "nothing new", counting its requests.
struct NothingNew {
  TlsServer server;
  std::atomic<int> hits = 0;
  NothingNew() {
    server.routes().Get("/u", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.status = 204;
    });
    server.start();
  }
  std::string authority() const { return "127.0.0.1:" + std::to_string(server.port()); }
};

Result<std::optional<Update>, UpdaterError> check_through(const std::string& endpoint, std::optional<std::string> proxy,
                                                          bool no_proxy = false) {
  UpdaterSettings settings = test::loopback_settings();
  settings.options.no_proxy = no_proxy;
  auto builder = test::loopback_builder({endpoint}, std::move(settings));
  if (proxy) builder.set_proxy(*proxy);
  auto updater = builder.build();
  EXPECT_TRUE(updater.has_value());
  return check_for_update(*updater);
}

// Sets one environment variable for a test's length.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  ~ScopedVariable() { unsetenv(name_); }

 private:
  const char* name_;
};

TEST(UpdaterProxy, ConfiguredProxyWithCredentialsCarriesTheCheck) {
  NothingNew endpoint;
  TestProxy proxy("office:s3cret");
  auto outcome = check_through(endpoint.server.url("/u"), "http://office:s3cret@" + proxy.address());
  ASSERT_TRUE(outcome.has_value()) << outcome.error().text();
  EXPECT_EQ(endpoint.hits, 1);
  EXPECT_EQ(proxy.targets(), std::vector<std::string>{endpoint.authority()});
}

// A 407 that cannot be answered ends the request with the proxy's refusal, whichever way the
// request goes through it (a tunnel for https, the whole request for http), and never shows the
// credentials.
TEST(UpdaterProxy, ProxyAuthenticationThatCannotBeGivenEndsTheRequest) {
  TestProxy proxy("office:s3cret");
  TestProxy origin;
  origin.serve("/u", "application/json", "{}");
  struct Case {
    std::string url;
    std::string proxy;
    std::string says;
  };
  const std::string asks = "the proxy " + proxy.address() +
                           " asks for authentication (Basic) that the "
                           "logged-in user's credentials cannot answer "
                           "(407 Proxy Authentication Required)";
  const std::string refuses = "the proxy " + proxy.address() +
                              " did not accept the credentials given for it "
                              "(407 Proxy Authentication Required)";
  const std::string plain = "http://updates.test:" + std::to_string(origin.port()) + "/u";
  const Case cases[] = {
      {"https://updates.test/u", "http://" + proxy.address(), asks},
      {"https://updates.test/u", "http://office:wrong@" + proxy.address(), refuses},
      {plain, "http://" + proxy.address(), asks},
      {plain, "http://office:wrong@" + proxy.address(), refuses},
  };
  for (const Case& c : cases) {
    HttpClientSettings settings;
    settings.proxy = c.proxy;
    auto client = HttpClient::build(settings);
    ASSERT_TRUE(client.has_value());
    bool head_seen = false;
    HttpBodyReader reader;
    reader.on_head = [&](const HttpResponseHead&) { return head_seen = true; };
    auto head = client->get(c.url, {}, reader);
    ASSERT_FALSE(head.has_value()) << c.url << " via " << c.proxy;
    EXPECT_EQ(head.error(), "error sending request for url (" + c.url + "): " + c.says);
    EXPECT_FALSE(head_seen) << "the proxy's page is not the server's answer";
  }
  EXPECT_EQ(proxy.passed(), 0);
  EXPECT_GE(proxy.refused(), 4);
  EXPECT_EQ(origin.passed(), 0);
}

TEST(UpdaterProxy, CycleLogNamesTheProxyByHostAndPortOnly) {
  NothingNew endpoint;
  for (const std::string& credentials : {std::string("office:s3cret"), std::string("office:wrong")}) {
    TestProxy proxy("office:s3cret");
    UpdaterSettings settings = test::loopback_settings();
    settings.config.endpoints = {base::parse_url(endpoint.server.url("/u")).value()};
    settings.options.proxy = "http://" + credentials + "@" + proxy.address();
    ScratchFolder scratch;
    RecordingEnvironment env;
    env.temp = scratch.path();
    UpdateLog log(scratch.path() / "updater.log");
    run_update_cycle(std::make_shared<const UpdaterSettings>(std::move(settings)), env, log);
    const std::string text = read_file(log.path());
    EXPECT_NE(text.find(" request to 127.0.0.1: proxy " + proxy.address() + " (configured)\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("office"), std::string::npos) << text;
    EXPECT_EQ(text.find(credentials.substr(7)), std::string::npos) << text;
    const bool accepted = credentials == "office:s3cret";
    EXPECT_NE(text.find(accepted ? "update check: nothing new" : "did not accept the credentials given for it"),
              std::string::npos)
        << text;
  }
}

// The proxy variables keep the meaning they always had: https_proxy for https, NO_PROXY's hosts
// straight to the server; the no-proxy switch passes every proxy by.
TEST(UpdaterProxy, EnvironmentProxyAndNoProxyKeepTheirMeaning) {
  NothingNew endpoint;
  TestProxy proxy("office:s3cret");
  ScopedVariable https_proxy("https_proxy", "http://office:s3cret@" + proxy.address());
  auto through = check_through(endpoint.server.url("/u"), std::nullopt);
  ASSERT_TRUE(through.has_value()) << through.error().text();
  EXPECT_EQ(proxy.passed(), 1);

  auto switched_off = check_through(endpoint.server.url("/u"), std::nullopt, /*no_proxy=*/true);
  ASSERT_TRUE(switched_off.has_value()) << switched_off.error().text();
  EXPECT_EQ(proxy.passed(), 1);

  {
    ScopedVariable no_proxy("NO_PROXY", "127.0.0.1");
    auto excepted = check_through(endpoint.server.url("/u"), std::nullopt);
    ASSERT_TRUE(excepted.has_value()) << excepted.error().text();
    EXPECT_EQ(proxy.passed(), 1);
  }
  EXPECT_EQ(endpoint.hits, 3);
}

TEST(UpdaterProxy, ConfiguredProxyServesNoProxyHostsToo) {
  NothingNew endpoint;
  TestProxy proxy;
  ScopedVariable no_proxy("NO_PROXY", "127.0.0.1");
  auto outcome = check_through(endpoint.server.url("/u"), "http://" + proxy.address());
  ASSERT_TRUE(outcome.has_value()) << outcome.error().text();
  EXPECT_EQ(proxy.passed(), 1);
}

// The log names the port libcurl goes to, never the credentials.
TEST(UpdaterProxy, RouteIsDescribedByHostAndPort) {
  using Source = ProxyRoute::Source;
  struct Case {
    ProxyRoute route;
    const char* says;
  };
  const Case cases[] = {
      {{Source::system, ""}, "direct"},
      {{Source::switched_off, ""}, "direct (proxies switched off)"},
      {{Source::system, "http://proxy.corp:80"}, "proxy proxy.corp:80 (system settings)"},
      {{Source::configured, "http://office:s3cret@proxy.corp:3128/"}, "proxy proxy.corp:3128 (configured)"},
      {{Source::environment, "proxy.corp"}, "proxy proxy.corp:1080 (environment)"},
      {{Source::environment, "https://proxy.corp"}, "proxy proxy.corp:443 (environment)"},
      {{Source::system, "socks5://[fd00::1]:1080"}, "proxy [fd00::1]:1080 (system settings)"},
      {{Source::system, "http://[fd00::1]"}, "proxy [fd00::1]:1080 (system settings)"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_route(c.route), c.says) << c.route.proxy;
}

}  // namespace
}  // namespace velquor::updater
