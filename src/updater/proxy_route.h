#pragma once
// Which proxy one request goes through, how libcurl is told, and how the proxy's demand for
// authentication is answered or refused.
#include <curl/curl.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "updater/http_client.h"

namespace velquor::updater {

struct ProxyRoute {
  enum class Source { switched_off, configured, environment, system };
  Source source = Source::system;
  std::string proxy;  // proxy address, credentials included; empty: straight to the server
};

// The routes to try in order (never none). The no-proxy switch: straight to the server. A
// configured proxy: that one, for every host. Otherwise the proxy environment variables as
// libcurl reads them (for https "https_proxy" or "HTTPS_PROXY", for http "http_proxy", then
// "all_proxy" or "ALL_PROXY"), else each choice the system's settings make for url. NO_PROXY
// keeps sending its hosts straight to the server, except past a configured proxy.
std::vector<ProxyRoute> choose_proxy_routes(const HttpClientSettings& settings, const std::string& url);

// Sets the route on curl. Credentials in the proxy's address answer Basic, Digest, NTLM or
// Negotiate; without them the logged-in user's own credentials answer Negotiate (and NTLM where
// the system lends them, as Windows does), never a password prompt.
void apply_proxy_route(CURL* curl, const ProxyRoute& route);

// "direct" or "proxy 127.0.0.1:3128 (system settings)": host and port, never credentials.
std::string describe_route(const ProxyRoute& route);

// After a request: the proxy's refusal when it still wanted authentication (407), else nothing.
std::optional<std::string> proxy_refusal(CURL* curl, const ProxyRoute& route);

}  // namespace velquor::updater
