/*
 * Runs two tables of cases, one through proxies_for_scheme and one through bypasses_proxy. Each
 * row carries its own list as a string, so rows don't depend on each other or on their order.
 */
#include "os/internet_options.h"

#include <gtest/gtest.h>

namespace velquor::os {
namespace {

using List = std::vector<std::string>;

TEST(ProxiesForScheme, ReadsTheListsInternetOptionsWrites) {
  struct Case {
    const char* list;
    const char* scheme;
    List expected;
  };
  // An entry without "scheme=" serves the scheme asked for, and one with it serves that scheme
  // alone: "http=web.corp:3128" gives https an empty list. A missing port becomes 80, or 1080 for
  // a socks entry.
  const Case cases[] = {
      {"proxy.corp:8080", "https", {"http://proxy.corp:8080"}},
      {"proxy.corp", "http", {"http://proxy.corp:80"}},
      {"http=web.corp:3128;https=secure.corp:3129", "https", {"http://secure.corp:3129"}},
      {"http=web.corp:3128;https=secure.corp:3129", "http", {"http://web.corp:3128"}},
      {"HTTPS=secure.corp:3129", "https", {"http://secure.corp:3129"}},
      {"http=web.corp:3128", "https", {}},
      {"http=web.corp:3128;socks=socks.corp", "https", {"socks4://socks.corp:1080"}},
      {"a.corp:1; b.corp:2", "https", {"http://a.corp:1", "http://b.corp:2"}},
      {"http://proxy.corp:8080/", "https", {"http://proxy.corp:8080"}},
      {"[fd00::1]:8080", "https", {"http://[fd00::1]:8080"}},
      {"[fd00::1]", "https", {"http://[fd00::1]:80"}},
      {"https=", "https", {}},
      {"", "https", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(proxies_for_scheme(c.list, c.scheme), c.expected) << c.list << " for " << c.scheme;
  }
}

TEST(BypassesProxy, FollowsTheBypassListAndKeepsLoopbackLocal) {
  struct Case {
    const char* list;
    const char* host;
    bool bypassed;
  };
  // "*.example.com" needs something before the dot, so example.com itself is not matched. Loopback
  // hosts bypass even an empty list until "<-loopback>" is in it; localhost still bypasses in the
  // row that adds "<local>", which also covers intranet.
  const Case cases[] = {
      {"", "updates.example.com", false},
      {"<local>", "intranet", true},
      {"<local>", "updates.example.com", false},
      {"*.example.com", "updates.example.com", true},
      {"*.EXAMPLE.com", "Updates.Example.COM", true},
      {"*.example.com", "example.com", false},
      {"example.com", "updates.example.com", false},
      {"10.*", "10.1.2.3", true},
      {"10.*;*.corp, intranet", "intranet", true},
      {"https://*.example.com", "cdn.example.com", true},
      {"*", "anything.at.all", true},
      {"", "localhost", true},
      {"", "127.0.0.1", true},
      {"", "[::1]", true},
      {"<-loopback>", "127.0.0.1", false},
      {"<-loopback>;<local>", "localhost", true},
      {"<local>", "[fd00::1]", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bypasses_proxy(c.list, c.host), c.bypassed) << "'" << c.list << "' for " << c.host;
  }
}

}  // namespace
}  // namespace velquor::os
