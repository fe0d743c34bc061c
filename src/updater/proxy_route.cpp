#include "updater/proxy_route.h"

#include <fmt/format.h>

#include <span>

#include "base/ascii.h"
#include "base/url.h"
#include "os/environment.h"
#include "os/system_proxy.h"

namespace velquor::updater {
namespace {

constexpr std::string_view kProxyDemand = "(407 Proxy Authentication Required)";

std::optional<std::string> set_variable(const char* name) {
  auto value = os::environment_variable(name);
  if (!value || value->empty()) return std::nullopt;
  return value;
}

// libcurl's own order, so that the variables mean what they meant before the system's settings were
// read. "HTTP_PROXY" is not read: a web server's CGI environment sets it from a header.
std::optional<std::string> environment_proxy(std::string_view url) {
  const bool secure = base::starts_with_ignoring_case(url, "https://");
  static constexpr const char* kSecure[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
  static constexpr const char* kPlain[] = {"http_proxy", "all_proxy", "ALL_PROXY"};
  for (const char* name : secure ? std::span<const char* const>(kSecure) : std::span<const char* const>(kPlain)) {
    if (auto value = set_variable(name)) return value;
  }
  return std::nullopt;
}

// The proxy's address as written, with the scheme libcurl assumes when there is none.
std::optional<base::Url> parsed_proxy(std::string_view proxy) {
  std::string text(proxy);
  if (text.find("://") == std::string::npos) text = "http://" + text;
  auto url = base::parse_url(text);
  if (!url || !url->host) return std::nullopt;
  return std::move(*url);
}

// Whether the address spells out a port (the URL parser drops one that is its scheme's default).
bool names_a_port(std::string_view proxy) {
  if (const auto slashes = proxy.find("://"); slashes != std::string_view::npos) proxy.remove_prefix(slashes + 3);
  proxy = proxy.substr(0, proxy.find_first_of("/?#"));
  if (const auto at = proxy.rfind('@'); at != std::string_view::npos) proxy.remove_prefix(at + 1);
  const auto colon = proxy.rfind(':');
  return colon != std::string_view::npos && colon + 1 < proxy.size() &&
         proxy.find(']', colon) == std::string_view::npos;
}

std::string host_and_port(std::string_view proxy) {
  auto url = parsed_proxy(proxy);
  if (!url) return "(an address that cannot be read)";
  // A port the parser dropped is the scheme's own; with none at all, libcurl takes 1080 (443 for
  // an https proxy).
  const std::uint16_t port = url->port                ? *url->port
                             : names_a_port(proxy)    ? base::default_port(url->scheme).value_or(1080)
                             : url->scheme == "https" ? 443
                                                      : 1080;
  return fmt::format("{}:{}", *url->host, port);
}

bool has_credentials(std::string_view proxy) {
  auto url = parsed_proxy(proxy);
  return url && (!url->username.empty() || !url->password.empty());
}

// What libcurl can answer with the logged-in user's own credentials.
long logged_in_user_methods() {
  const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
  long methods = 0;
  if (info->features & (CURL_VERSION_SPNEGO | CURL_VERSION_GSSAPI | CURL_VERSION_KERBEROS5))
    methods |= CURLAUTH_NEGOTIATE;
  if (info->features & CURL_VERSION_SSPI) methods |= CURLAUTH_NTLM;
  return methods;
}

std::string method_names(long methods) {
  std::string names;
  for (const auto& [bit, name] : {std::pair{CURLAUTH_BASIC, "Basic"}, std::pair{CURLAUTH_DIGEST, "Digest"},
                                  std::pair{CURLAUTH_NEGOTIATE, "Negotiate"}, std::pair{CURLAUTH_NTLM, "NTLM"}}) {
    if ((methods & static_cast<long>(bit)) == 0) continue;
    if (!names.empty()) names += ", ";
    names += name;
  }
  return names.empty() ? "a scheme this program does not know" : names;
}

}  // namespace

std::vector<ProxyRoute> choose_proxy_routes(const HttpClientSettings& settings, const std::string& url) {
  if (settings.no_proxy) return {{ProxyRoute::Source::switched_off, {}}};
  if (settings.proxy) return {{ProxyRoute::Source::configured, *settings.proxy}};
  if (auto proxy = environment_proxy(url)) return {{ProxyRoute::Source::environment, std::move(*proxy)}};
  std::vector<ProxyRoute> routes;
  for (std::string& proxy : os::system_proxies_for(url))
    routes.push_back({ProxyRoute::Source::system, std::move(proxy)});
  return routes;
}

void apply_proxy_route(CURL* curl, const ProxyRoute& route) {
  // An empty address keeps libcurl from reading the environment itself.
  curl_easy_setopt(curl, CURLOPT_PROXY, route.proxy.c_str());
  // The configured proxy serves every host, whatever NO_PROXY says; otherwise libcurl reads
  // NO_PROXY as it always has.
  if (route.source == ProxyRoute::Source::configured) curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
  if (route.proxy.empty()) return;
  if (has_credentials(route.proxy)) {
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    return;
  }
  if (const long methods = logged_in_user_methods(); methods != 0) {
    curl_easy_setopt(curl, CURLOPT_PROXYAUTH, methods);
    // An empty user name is libcurl's way to say "the logged-in user".
    curl_easy_setopt(curl, CURLOPT_PROXYUSERPWD, ":");
  }
}

std::string describe_route(const ProxyRoute& route) {
  if (route.proxy.empty())
    return route.source == ProxyRoute::Source::switched_off ? "direct (proxies switched off)" : "direct";
  static constexpr const char* kSources[] = {"switched off", "configured", "environment", "system settings"};
  return fmt::format("proxy {} ({})", host_and_port(route.proxy), kSources[static_cast<int>(route.source)]);
}

std::optional<std::string> proxy_refusal(CURL* curl, const ProxyRoute& route) {
  if (route.proxy.empty()) return std::nullopt;
  long tunnel_status = 0;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &tunnel_status);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  if (tunnel_status != 407 && status != 407) return std::nullopt;
  const std::string proxy = host_and_port(route.proxy);
  if (has_credentials(route.proxy)) {
    return fmt::format("the proxy {} did not accept the credentials given for it {}", proxy, kProxyDemand);
  }
  long offered = 0;
  curl_easy_getinfo(curl, CURLINFO_PROXYAUTH_AVAIL, &offered);
  return fmt::format("the proxy {} asks for authentication ({}) that the logged-in user's credentials cannot answer {}",
                     proxy, method_names(offered), kProxyDemand);
}

}  // namespace velquor::updater
