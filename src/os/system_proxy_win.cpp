#ifdef _WIN32
#include <windows.h>
#include <winhttp.h>

#include <mutex>
#include <optional>

#include "base/url.h"
#include "os/internet_options.h"
#include "os/system_proxy.h"
#include "os/wide_text_win.h"

namespace velquor::os {
namespace {

// A configuration script or WPAD that does not answer within this long is given up for the manual
// settings, so that a dead script server delays a check by seconds, not minutes.
constexpr int kScriptTimeoutMs = 10'000;

struct CurrentUserSettings {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  CurrentUserSettings() {
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) config = {};
  }
  ~CurrentUserSettings() {
    for (LPWSTR text : {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass}) {
      if (text != nullptr) GlobalFree(text);
    }
  }
  CurrentUserSettings(const CurrentUserSettings&) = delete;
  CurrentUserSettings& operator=(const CurrentUserSettings&) = delete;
};

std::string text_of(LPCWSTR text) { return text == nullptr ? std::string() : to_utf8(text); }

// One WinHTTP session for every script question of the process: WinHTTP keeps the script it found
// there and does not fetch it again for each address.
HINTERNET script_session() {
  static HINTERNET session = [] {
    HINTERNET made =
        WinHttpOpen(L"VelquorDesktop", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    if (made != nullptr) {
      WinHttpSetTimeouts(made, kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs, kScriptTimeoutMs);
    }
    return made;
  }();
  return session;
}

// What automatic detection (WPAD) or the configuration script says for url; nothing when neither
// finds an answer, so that the manual settings apply as Windows applies them.
std::optional<std::vector<std::string>> proxies_from_script(const std::wstring& url, const base::Url& parsed,
                                                            const WINHTTP_CURRENT_USER_IE_PROXY_CONFIG& config) {
  HINTERNET session = script_session();
  if (session == nullptr) return std::nullopt;
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (config.fAutoDetect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (config.lpszAutoConfigUrl != nullptr) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    options.lpszAutoConfigUrl = config.lpszAutoConfigUrl;
  }
  // A script server that asks who is there gets the logged-in user, as the browser does.
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) return std::nullopt;
  std::vector<std::string> proxies;
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY && info.lpszProxy != nullptr) {
    const std::string bypass = text_of(info.lpszProxyBypass);
    if (!bypasses_proxy(bypass, parsed.host.value_or("")))
      proxies = proxies_for_scheme(text_of(info.lpszProxy), parsed.scheme);
  }
  for (LPWSTR text : {info.lpszProxy, info.lpszProxyBypass}) {
    if (text != nullptr) GlobalFree(text);
  }
  if (proxies.empty()) proxies.emplace_back();
  return proxies;
}

}  // namespace

std::vector<std::string> system_proxies_for(const std::string& url) {
  auto parsed = base::parse_url(url);
  if (!parsed || !parsed->host) return {""};
  CurrentUserSettings settings;
  const auto& config = settings.config;
  if (config.fAutoDetect || config.lpszAutoConfigUrl != nullptr) {
    if (auto found = proxies_from_script(to_wide(url), *parsed, config)) return *found;
  }
  if (config.lpszProxy != nullptr && !bypasses_proxy(text_of(config.lpszProxyBypass), *parsed->host)) {
    auto proxies = proxies_for_scheme(text_of(config.lpszProxy), parsed->scheme);
    if (!proxies.empty()) return proxies;
  }
  return {""};
}

}  // namespace velquor::os
#endif
