#pragma once
// The proxy the user's system settings choose for one web address: on Windows the current user's
// Internet Options (manual proxy and its bypass list, automatic detection, a configuration script),
// elsewhere the desktop's settings and their configuration scripts. Asked on the thread that makes
// the request, at the request: the first question loads the system's resolvers and may fetch a
// script, which nothing at start-up should wait for.
#include <string>
#include <string_view>
#include <vector>

namespace velquor::os {

// Where to send a request for url, best first: proxy addresses "scheme://[user:password@]host:port"
// (http, https, socks4, socks5) and "" for a direct connection. Never empty: settings that cannot
// be read or name nothing usable give {""}. May block for a configuration script's download.
std::vector<std::string> system_proxies_for(const std::string& url);

}  // namespace velquor::os
