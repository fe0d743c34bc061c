#include "os/internet_options.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/star_match.h"

namespace velquor::os {
namespace {

std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> parts;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find_first_of(separators, at), text.size());
    if (end > at) parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

bool is_loopback(std::string_view host) {
  return base::iequals(host, "localhost") || host.starts_with("127.") || host == "[::1]";
}

// "host", "host:port", "[v6]:port", with a scheme in front if someone wrote one.
std::string proxy_address(std::string_view entry, std::string_view scheme, std::string_view default_port) {
  if (const auto slashes = entry.find("://"); slashes != std::string_view::npos) entry.remove_prefix(slashes + 3);
  while (!entry.empty() && entry.back() == '/') entry.remove_suffix(1);
  const std::size_t bracket = entry.rfind(']');
  const std::size_t colon = entry.rfind(':');
  const bool has_port = colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
  std::string address = std::string(scheme) + "://" + std::string(entry);
  if (!has_port) address += ":" + std::string(default_port);
  return address;
}

}  // namespace

std::vector<std::string> proxies_for_scheme(std::string_view list, std::string_view scheme) {
  std::vector<std::string> own, general, socks;
  for (std::string_view entry : split(list, "; \t\r\n")) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string_view::npos) {
      general.push_back(proxy_address(entry, "http", "80"));
      continue;
    }
    const std::string_view name = entry.substr(0, equals);
    const std::string_view address = entry.substr(equals + 1);
    if (address.empty()) continue;
    if (base::iequals(name, scheme)) own.push_back(proxy_address(address, "http", "80"));
    if (base::iequals(name, "socks")) socks.push_back(proxy_address(address, "socks4", "1080"));
  }
  if (!own.empty()) return own;
  if (!general.empty()) return general;
  return socks;
}

bool bypasses_proxy(std::string_view bypass_list, std::string_view host) {
  const auto entries = split(bypass_list, ";, \t\r\n");
  const bool loopback_through_proxy =
      std::any_of(entries.begin(), entries.end(), [](std::string_view e) { return base::iequals(e, "<-loopback>"); });
  if (is_loopback(host) && !loopback_through_proxy) return true;
  for (std::string_view entry : entries) {
    if (base::iequals(entry, "<local>")) {
      if (host.find('.') == std::string_view::npos && !host.starts_with('[')) return true;
      continue;
    }
    if (const auto slashes = entry.find("://"); slashes != std::string_view::npos) entry.remove_prefix(slashes + 3);
    if (base::star_matches(base::ascii_lowered(entry), base::ascii_lowered(host))) return true;
  }
  return false;
}

}  // namespace velquor::os
