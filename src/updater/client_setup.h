#pragma once
// The HTTP client of one check or download, set up the same way for both.
#include <chrono>
#include <optional>
#include <string>

#include "base/result.h"
#include "updater/config.h"
#include "updater/error.h"
#include "updater/http_client.h"

namespace velquor::updater {

struct ClientChoice {
  const UpdaterConfig& config;  // the two "dangerous" TLS switches
  std::optional<std::chrono::milliseconds> timeout;
  const std::optional<std::string>& proxy;
  bool no_proxy;
  const HttpClientHook& configure_client;
};

// User agent, TLS switches, time-out, then no proxy / the given proxy / the system's, then the
// hook. A client that cannot be built is an error of the HTTP kind.
Result<HttpClient, UpdaterError> make_updater_client(const ClientChoice& choice);

}  // namespace velquor::updater
