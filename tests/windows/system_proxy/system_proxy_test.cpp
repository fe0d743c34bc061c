// The proxy of the current user's Internet Options, as the Internet Options dialog writes it into
// the registry (the values and the connection's settings record that WinHTTP reads), resolved by
// WinHTTP for each address and used by the updater's client.
#include "os/system_proxy.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/test_proxy.h"
#include "updater/http_client.h"

namespace velquor {
namespace {

using test_support::TestProxy;

constexpr const wchar_t* kSettingsKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
constexpr const wchar_t* kConnectionsKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// One registry value, kept as it was so that it can be put back.
struct SavedValue {
  const wchar_t* key;
  const wchar_t* name;
  std::optional<std::pair<DWORD, std::vector<BYTE>>> old;

  SavedValue(const wchar_t* k, const wchar_t* n) : key(k), name(n) {
    DWORD type = 0, size = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size) != ERROR_SUCCESS)
      return;
    std::vector<BYTE> data(size);
    if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type, data.data(), &size) ==
        ERROR_SUCCESS) {
      data.resize(size);
      old = std::pair{type, std::move(data)};
    }
  }
  void restore() const {
    if (old) {
      RegSetKeyValueW(HKEY_CURRENT_USER, key, name, old->first, old->second.data(),
                      static_cast<DWORD>(old->second.size()));
    } else {
      RegDeleteKeyValueW(HKEY_CURRENT_USER, key, name);
    }
  }
};

// The current user's Internet Options for one test, put back as they were afterwards.
class InternetOptions : public testing::Test {
 protected:
  void TearDown() override {
    for (const auto& value : saved_) value.restore();
  }

  // What the dialog's "Use a proxy server" and "Use automatic configuration script" write.
  void set(const std::string& proxy, const std::string& bypass, const std::string& script) {
    set_dword(kSettingsKey, L"ProxyEnable", proxy.empty() ? 0 : 1);
    set_text(kSettingsKey, L"ProxyServer", proxy);
    set_text(kSettingsKey, L"ProxyOverride", bypass);
    set_text(kSettingsKey, L"AutoConfigURL", script);
    // The connection's settings record: a version, a change counter, the flags (direct 1, proxy 2,
    // script 4, detection 8), then the proxy, its bypass list and the script's address, each after
    // its length.
    std::vector<BYTE> record;
    auto put_dword = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) record.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    auto put_text = [&](const std::string& text) {
      put_dword(static_cast<std::uint32_t>(text.size()));
      record.insert(record.end(), text.begin(), text.end());
    };
    put_dword(0x46);
    put_dword(++counter_);
    put_dword(1 | (proxy.empty() ? 0 : 2) | (script.empty() ? 0 : 4));
    put_text(proxy);
    put_text(bypass);
    put_text(script);
    record.resize(record.size() + 32, 0);
    keep(kConnectionsKey, L"DefaultConnectionSettings");
    RegSetKeyValueW(HKEY_CURRENT_USER, kConnectionsKey, L"DefaultConnectionSettings", REG_BINARY, record.data(),
                    static_cast<DWORD>(record.size()));
  }

  // A GET of url through the client with the system's proxy; the route it reports goes to route.
  Result<std::string, std::string> fetch(const std::string& url, std::string& route) {
    updater::HttpClientSettings settings;
    settings.report_route = [&](std::string_view, std::string_view r) { route = r; };
    auto client = updater::HttpClient::build(settings);
    if (!client) return make_unexpected(client.error());
    std::string body;
    updater::HttpBodyReader reader;
    reader.on_chunk = [&](std::string_view chunk) -> Result<void, std::string> {
      body.append(chunk);
      return {};
    };
    auto head = client->get(url, {}, reader);
    if (!head) return make_unexpected(head.error());
    return body;
  }

 private:
  void keep(const wchar_t* key, const wchar_t* name) {
    for (const auto& value : saved_) {
      if (value.key == key && std::wstring(value.name) == name) return;
    }
    saved_.emplace_back(key, name);
  }
  void set_dword(const wchar_t* key, const wchar_t* name, DWORD value) {
    keep(key, name);
    RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &value, sizeof value);
  }
  void set_text(const wchar_t* key, const wchar_t* name, const std::string& value) {
    keep(key, name);
    const std::wstring text = wide(value);
    RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }

  std::vector<SavedValue> saved_;
  std::uint32_t counter_ = 100;
};

TEST_F(InternetOptions, ManualProxyServesWhatItsBypassListLeaves) {
  TestProxy proxy;
  TestProxy origin;
  origin.serve("/u", "application/json", "{\"through\":\"proxy\"}");
  set(proxy.address(), "<local>;*.bypassed.test", "");

  const std::vector<std::string> through{"http://" + proxy.address()};
  EXPECT_EQ(os::system_proxies_for("http://updates.test/u"), through);
  EXPECT_EQ(os::system_proxies_for("https://updates.test/u"), through);
  EXPECT_EQ(os::system_proxies_for("https://cdn.bypassed.test/p"), std::vector<std::string>{""});
  EXPECT_EQ(os::system_proxies_for("https://intranet/p"), std::vector<std::string>{""});
  EXPECT_EQ(os::system_proxies_for("http://127.0.0.1:1/"), std::vector<std::string>{""});

  std::string route;
  auto body = fetch("http://updates.test:" + std::to_string(origin.port()) + "/u", route);
  ASSERT_TRUE(body.has_value()) << body.error();
  EXPECT_EQ(*body, "{\"through\":\"proxy\"}");
  EXPECT_EQ(route, "proxy " + proxy.address() + " (system settings)");
  EXPECT_EQ(proxy.targets(), std::vector<std::string>{"updates.test:" + std::to_string(origin.port())});
}

// The script names an authenticating proxy for one host: the logged-in user's credentials
// (Negotiate, NTLM) cannot answer its Basic demand, so the request ends with its refusal.
TEST_F(InternetOptions, ConfigurationScriptIsAskedForEachAddress) {
  TestProxy script_server;
  TestProxy proxy("office:s3cret");
  script_server.serve("/proxy.pac", "application/x-ns-proxy-autoconfig",
                      "function FindProxyForURL(url, host) {\n  if (host == 'updates.test') return 'PROXY " +
                          proxy.address() + "';\n  return 'DIRECT';\n}\n");
  set("", "", "http://" + script_server.address() + "/proxy.pac");

  EXPECT_EQ(os::system_proxies_for("http://updates.test/u"), std::vector<std::string>{"http://" + proxy.address()});
  EXPECT_EQ(os::system_proxies_for("http://other.test/u"), std::vector<std::string>{""});

  // In full (http) and as a tunnel (https): neither gets past the demand.
  for (const std::string& url :
       {"http://updates.test:" + std::to_string(script_server.port()) + "/u", std::string("https://updates.test/u")}) {
    std::string route;
    auto body = fetch(url, route);
    ASSERT_FALSE(body.has_value()) << url;
    EXPECT_EQ(body.error(), "error sending request for url (" + url + "): the proxy " + proxy.address() +
                                " asks for authentication (Basic) that the logged-in user's credentials cannot "
                                "answer (407 Proxy Authentication Required)");
    EXPECT_EQ(route, "proxy " + proxy.address() + " (system settings)");
  }
  EXPECT_EQ(proxy.passed(), 0);
  EXPECT_GE(proxy.refused(), 2);
}

// A script that cannot be fetched leaves the manual proxy in charge, as Windows does.
TEST_F(InternetOptions, UnreachableScriptFallsBackToTheManualProxy) {
  TestProxy proxy;
  int unused_port = 0;
  {
    TestProxy gone;
    unused_port = gone.port();
  }
  set(proxy.address(), "", "http://127.0.0.1:" + std::to_string(unused_port) + "/proxy.pac");
  EXPECT_EQ(os::system_proxies_for("https://updates.test/u"), std::vector<std::string>{"http://" + proxy.address()});
}

}  // namespace
}  // namespace velquor
