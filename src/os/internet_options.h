#pragma once
// The proxy texts of Windows' Internet Options, read the way Windows reads them. Pure text work, so
// that it is checked on every build machine.
#include <string>
#include <string_view>
#include <vector>

namespace velquor::os {

// The proxies a proxy list names for a request of scheme ("http" or "https"), in order, each as
// "http://host:port" or "socks4://host:port". The list is what Internet Options and WinHTTP give:
// entries split by ";" or blanks, each "host[:port]" for every scheme or "scheme=host[:port]" for
// one ("socks=" serving any scheme that has no entry of its own); a missing port is 80 (1080 for
// socks).
std::vector<std::string> proxies_for_scheme(std::string_view list, std::string_view scheme);

// Whether the bypass list sends host (a URL's host, IPv6 in brackets) straight to the server:
// entries split by ";", "," or blanks, matched without regard to case, "*" standing for any run;
// "<local>" for a name without a dot. Loopback (localhost, 127.0.0.0/8, [::1]) is never sent to a
// proxy unless the list holds "<-loopback>".
bool bypasses_proxy(std::string_view bypass_list, std::string_view host);

}  // namespace velquor::os
