#ifndef _WIN32
#include <proxy.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "os/system_proxy.h"

namespace velquor::os {
namespace {

// libproxy reads the environment, the desktop's settings (GNOME's, KDE's) and runs configuration
// scripts and WPAD through the plug-ins installed beside it. Its factory loads those plug-ins, so
// it is made at the first request, never at start-up; it lives as long as the process, since it
// caches scripts and keeps the settings reader it started.
struct Resolver {
  std::mutex mutex;  // guards factory: one question at a time
  pxProxyFactory* factory = nullptr;
};

Resolver& resolver() {
  static auto* made = [] {
    auto* r = new Resolver;
    r->factory = px_proxy_factory_new();
    return r;
  }();
  return *made;
}

// libproxy's words for what curl calls otherwise; anything it names that a request cannot use is
// left out.
std::optional<std::string> usable_proxy(std::string_view proxy) {
  if (proxy.starts_with("direct://")) return std::string();
  if (proxy.starts_with("socks://")) return "socks5://" + std::string(proxy.substr(8));
  for (std::string_view scheme : {"http://", "https://", "socks4://", "socks4a://", "socks5://", "socks5h://"}) {
    if (proxy.starts_with(scheme)) return std::string(proxy);
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> system_proxies_for(const std::string& url) {
  Resolver& r = resolver();
  if (r.factory == nullptr) return {""};
  std::vector<std::string> proxies;
  {
    std::lock_guard lock(r.mutex);
    char** found = px_proxy_factory_get_proxies(r.factory, url.c_str());
    for (char** entry = found; entry != nullptr && *entry != nullptr; ++entry) {
      if (auto proxy = usable_proxy(*entry)) proxies.push_back(std::move(*proxy));
    }
    if (found != nullptr) px_proxy_factory_free_proxies(found);
  }
  if (proxies.empty()) proxies.emplace_back();
  return proxies;
}

}  // namespace velquor::os
#endif
