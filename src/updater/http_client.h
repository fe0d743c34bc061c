#pragma once
// The updater's HTTP client (libcurl): one GET at a time, the body streamed chunk by chunk.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/result.h"
#include "updater/headers.h"

namespace velquor::updater {

inline constexpr std::string_view kUpdaterUserAgent = "shell-plugin-updater/2.14.0";

// A transfer that receives less than this many bytes a second over a whole window is abandoned
// (a laptop suspended mid-download, a server that stopped answering or trickles): the head and
// the body are counted together, so a byte now and then keeps nothing alive. One that keeps up
// the floor has no time limit unless one is set.
inline constexpr std::uint64_t kDefaultMinRate = 1024;
inline constexpr std::chrono::milliseconds kDefaultRateWindow = std::chrono::minutes(1);
// The heads of one request (redirects included) may not together be longer than this.
inline constexpr std::size_t kMaxHeadBytes = 256 * 1024;
inline constexpr std::string_view kRequestCancelled = "the request was cancelled";

// Everything a client is built from. The HTTP-client hook may change any of it.
struct HttpClientSettings {
  std::string user_agent{kUpdaterUserAgent};
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  std::optional<std::chrono::milliseconds> timeout;  // bounds a whole request, body included
  std::uint64_t min_rate = kDefaultMinRate;                    // bytes a second, head and body
  std::chrono::milliseconds rate_window = kDefaultRateWindow;  // how long a rate under it is borne
  std::optional<std::string> proxy;                  // proxy URL for every scheme
  bool no_proxy = false;                             // not even the system's or the environment's
  // Told before each request where it goes ("proxy 10.0.0.5:8080 (system settings)", "direct"):
  // the proxy's host and port, never its credentials.
  std::function<void(std::string_view host, std::string_view route)> report_route;
  // Certificate authorities trusted in place of the system's: a PEM file or PEM text.
  std::optional<std::string> ca_file;
  std::optional<std::string> ca_pem;
};

// Applied to the settings just before each client is built.
using HttpClientHook = std::function<void(HttpClientSettings&)>;

struct HttpResponseHead {
  int status = 0;
  HeaderMap headers;  // of the final response (after redirects)
};

// What the caller does with an answer. on_head runs once, as soon as the final head has arrived
// (before any body byte); answering false ends the request there without reading the body, an
// error text ends it with that text. on_chunk runs per received chunk in order; an error text
// ends the request with that text. The body arrives as it was sent: no content or transfer coding
// but chunked is undone, and an answer in another transfer coding is refused at its head.
struct HttpBodyReader {
  std::function<Result<bool, std::string>(const HttpResponseHead&)> on_head;
  std::function<Result<void, std::string>(std::string_view chunk)> on_chunk;
};

struct ProxyRoute;

class HttpClient {
 public:
  // Validates the settings (proxy address, certificate file); the error is the client's text.
  static Result<HttpClient, std::string> build(HttpClientSettings settings);

  // Sends GET with headers (values sent as given, several values of a name as several lines).
  // Errors: connection, TLS, time-out, a rate under the floor for the whole window, a head over
  // kMaxHeadBytes, a transfer coding not asked for, a reader's error, or cancellation through
  // stop. An error after on_head has run is an error reading the body. The request runs where
  // the platform runs them (updater/update_transport.h); the reader's calls come on this thread.
  Result<HttpResponseHead, std::string> get(std::string_view url, const HeaderMap& headers,
                                            const HttpBodyReader& reader,
                                            std::stop_token stop = {}) const;
  // get in this process: what the update transport runs.
  Result<HttpResponseHead, std::string> get_here(std::string_view url, const HeaderMap& headers,
                                                 const HttpBodyReader& reader, std::stop_token stop = {}) const;

  const HttpClientSettings& settings() const { return settings_; }

 private:
  explicit HttpClient(HttpClientSettings settings) : settings_(std::move(settings)) {}
  // get through one route; proxy_unreachable tells whether its proxy could not be reached at all.
  Result<HttpResponseHead, std::string> get_through(const ProxyRoute& route, const std::string& target,
                                                    const HeaderMap& headers, const HttpBodyReader& reader,
                                                    std::stop_token stop, bool& proxy_unreachable) const;
  HttpClientSettings settings_;
};

// The Content-Length of an answer as the updater reads it: visible ASCII (a tab allowed), an
// optional leading "+", then an unsigned 64-bit decimal; anything else is no length.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// A duration as libcurl takes it: at least 1 ms (libcurl reads 0 as "no limit"), at most what a
// long holds (32 bits on Windows).
long curl_milliseconds(std::chrono::milliseconds duration);

}  // namespace velquor::updater
