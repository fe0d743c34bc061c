#include "updater/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <exception>
#include <memory>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/http_header.h"
#include "base/url.h"
#include "updater/curl_handles.h"
#include "updater/proxy_route.h"
#include "updater/update_transport.h"

namespace velquor::updater {
namespace {

// Large enough that a package arrives in few callbacks, small enough to stay cheap per client.
constexpr long kReceiveBufferBytes = 1024 * 1024;
constexpr long kMaxRedirects = 10;

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

using Clock = std::chrono::steady_clock;

// The codings of a Transfer-Encoding value other than chunked (which libcurl undoes), in the
// order given; "identity" is no coding.
std::string unasked_codings(const HeaderMap& headers) {
  std::string unasked;
  for (const auto& value : headers.values("Transfer-Encoding")) {
    std::string_view rest = value;
    while (!rest.empty()) {
      const std::size_t comma = std::min(rest.find(','), rest.size());
      std::string_view coding = trim_blanks(rest.substr(0, comma));
      if (const auto semicolon = coding.find(';'); semicolon != std::string_view::npos) {
        coding = trim_blanks(coding.substr(0, semicolon));
      }
      rest.remove_prefix(std::min(comma + 1, rest.size()));
      if (coding.empty() || base::iequals(coding, "chunked") || base::iequals(coding, "identity")) continue;
      if (!unasked.empty()) unasked += ", ";
      unasked += coding;
    }
  }
  return unasked;
}

struct Transfer {
  CURL* curl = nullptr;
  const HttpBodyReader* reader = nullptr;
  std::stop_token stop;
  HttpResponseHead head;
  bool head_delivered = false;
  bool body_skipped = false;
  bool cancelled = false;
  bool via_proxy = false;
  std::optional<std::string> reader_error;
  // The client's own reason to end the transfer (a rate under the floor, an outsized head, a
  // coding not asked for), said after the request's usual prefix.
  std::optional<std::string> refusal;
  std::uint64_t min_rate = 0;
  std::chrono::milliseconds rate_window{};
  // Bytes of heads and body together, and where the current rate window began.
  std::uint64_t received = 0;
  std::size_t head_bytes = 0;
  Clock::time_point window_start = Clock::now();
  std::uint64_t received_at_window_start = 0;

  // Ends the transfer when the window that just closed received less than the floor's worth.
  bool rate_kept() {
    const auto now = Clock::now();
    if (now - window_start < rate_window) return true;
    const std::uint64_t in_window = received - received_at_window_start;
    const double seconds = std::chrono::duration<double>(now - window_start).count();
    if (static_cast<double>(in_window) < static_cast<double>(min_rate) * seconds) {
      const double window_seconds = static_cast<double>(rate_window.count()) / 1000.0;
      refusal = in_window == 0 ? fmt::format("operation timed out: nothing received for {:g} seconds", window_seconds)
                               : fmt::format("operation timed out: {} bytes received in {:g} seconds, under the "
                                             "floor of {} bytes a second",
                                             in_window, window_seconds, min_rate);
      return false;
    }
    window_start = now;
    received_at_window_start = received;
    return true;
  }

  // Whether the whole head that just ended is the answer (not an interim 1xx, not a redirect
  // that libcurl goes on to follow).
  bool head_is_final() const {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status <= 199) return false;
    if (is_proxy_demand()) return false;
    return !(status >= 300 && status <= 399 && head.headers.contains("Location"));
  }

  // The proxy's demand for authentication: libcurl's to answer, or the request's end, never the
  // server's answer.
  bool is_proxy_demand() const {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return via_proxy && status == 407;
  }

  // Runs the reader's head callback once; answers whether the body is wanted.
  bool deliver_head() {
    if (head_delivered) return !body_skipped;
    if (refusal) return false;
    // libcurl would inflate a compressed transfer coding nobody asked for: the body would no longer
    // be what the limits count.
    if (const std::string codings = unasked_codings(head.headers); !codings.empty()) {
      refusal = fmt::format("the answer's transfer coding `{}` was not asked for", codings);
      body_skipped = true;
      return false;
    }
    head_delivered = true;
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    head.status = static_cast<int>(status);
    if (!reader->on_head) return true;
    try {
      auto wanted = reader->on_head(head);
      if (!wanted) reader_error = std::move(wanted.error());
      body_skipped = !wanted || !*wanted;
    } catch (const std::exception& e) {
      reader_error = e.what();
      body_skipped = true;
    }
    return !body_skipped;
  }
};

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  transfer->received += length;
  transfer->head_bytes += length;
  if (transfer->head_bytes > kMaxHeadBytes) {
    transfer->refusal = fmt::format("the answer's head is longer than {} bytes", kMaxHeadBytes);
    return 0;
  }
  if (!transfer->rate_kept()) return 0;
  std::string_view line(data, length);
  // Every response (interim answers, redirects) starts with a status line: keep only the last
  // one's headers.
  if (line.starts_with("HTTP/")) {
    transfer->head.headers = HeaderMap{};
    return length;
  }
  // The empty line ends a head. The answer's head goes to the reader at once, so that a
  // connection lost before the first body byte is an error reading the body of that answer.
  if (line == "\r\n" || line == "\n") {
    if (!transfer->head_delivered && transfer->head_is_final()) {
      transfer->deliver_head();
      if (transfer->refusal || transfer->reader_error) return 0;
    }
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return length;
  try {
    transfer->head.headers.append(std::string(line.substr(0, colon)),
                                  std::string(trim_blanks(line.substr(colon + 1))));
  } catch (const std::exception&) {
    return 0;
  }
  return length;
}

size_t on_body_bytes(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t length = size * count;
  transfer->received += length;
  if (transfer->stop.stop_requested()) {
    transfer->cancelled = true;
    return 0;
  }
  if (!transfer->head_delivered && transfer->is_proxy_demand()) return length;  // the proxy's own page
  if (!transfer->deliver_head()) return 0;
  if (!transfer->rate_kept()) return 0;
  if (!transfer->reader->on_chunk) return length;
  try {
    auto accepted = transfer->reader->on_chunk(std::string_view(data, length));
    if (!accepted) {
      transfer->reader_error = std::move(accepted.error());
      return 0;
    }
  } catch (const std::exception& e) {
    transfer->reader_error = e.what();
    return 0;
  }
  return length;
}

// libcurl calls this at least once a second, also while nothing arrives.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  if (transfer->stop.stop_requested()) {
    transfer->cancelled = true;
    return 1;
  }
  return transfer->rate_kept() ? 0 : 1;
}

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

Result<void, std::string> apply_settings(CURL* curl, const HttpClientSettings& s, std::string_view url,
                                         const ProxyRoute& route) {
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  // The handle is kept for later requests for its trust store, not for its connection: every
  // request opens its own, as it would with a new handle.
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
  // A proxy tunnel's own answer is not the server's head.
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, s.user_agent.c_str());
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  // Only web addresses: a release answer must never make the client read a local file.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  // A secure address may not be redirected to an insecure one.
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, base::starts_with_ignoring_case(url, "https://") ? "https" : "http,https");

  const long verify_peer = s.accept_invalid_certs ? 0L : 1L;
  const long verify_host = (s.accept_invalid_certs || s.accept_invalid_hostnames) ? 0L : 2L;
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, verify_peer);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, verify_host);
  curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYPEER, verify_peer);
  curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYHOST, verify_host);
  // Offices whose firewall blocks revocation servers still get updates: a certificate known to be
  // revoked fails, one whose revocation server cannot be reached does not (Schannel; other TLS
  // stacks check no revocation here).
  curl_easy_setopt(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  curl_easy_setopt(curl, CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
  // The trust store comes from one bundle file (the system's, or the given one), never from a
  // folder of certificates: libcurl keeps a store read from a file for the handle's later
  // requests, and reads a folder's again for each.
  curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(curl, CURLOPT_PROXY_CAPATH, nullptr);
  if (s.ca_file) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, s.ca_file->c_str());
    curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO, s.ca_file->c_str());
  }
  if (s.ca_pem) {
    curl_blob blob{const_cast<char*>(s.ca_pem->data()), s.ca_pem->size(), CURL_BLOB_COPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO_BLOB, &blob);
  }
  if (s.timeout) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, curl_milliseconds(*s.timeout));
  // Setting up the connection (TLS included) receives nothing the progress check sees.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, curl_milliseconds(s.rate_window));
  // The body is taken as sent: no Accept-Encoding is offered and none is undone.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, nullptr);
  curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  apply_proxy_route(curl, route);
  return {};
}

}  // namespace

Result<HttpClient, std::string> HttpClient::build(HttpClientSettings settings) {
  if (settings.proxy && !settings.no_proxy) {
    auto proxy = base::parse_url(*settings.proxy);
    if (!proxy) return make_unexpected("builder error: invalid proxy URL: " + proxy.error());
    static constexpr std::string_view kProxySchemes[] = {"http", "https", "socks4", "socks4a",
                                                         "socks5", "socks5h"};
    if (std::find(std::begin(kProxySchemes), std::end(kProxySchemes), proxy->scheme) ==
        std::end(kProxySchemes)) {
      return make_unexpected(fmt::format("builder error: unknown proxy scheme `{}`", proxy->scheme));
    }
  }
  return HttpClient(std::move(settings));
}

Result<HttpResponseHead, std::string> HttpClient::get(std::string_view url, const HeaderMap& headers,
                                                      const HttpBodyReader& reader,
                                                      std::stop_token stop) const {
  return transport_get(*this, url, headers, reader, std::move(stop));
}

Result<HttpResponseHead, std::string> HttpClient::get_here(std::string_view url, const HeaderMap& headers,
                                                           const HttpBodyReader& reader,
                                                           std::stop_token stop) const {
  const std::string target(url);
  const std::vector<ProxyRoute> routes = choose_proxy_routes(settings_, target);
  auto parsed = base::parse_url(target);
  const std::string host = parsed && parsed->host ? *parsed->host : std::string();
  for (std::size_t i = 0;; ++i) {
    if (settings_.report_route) settings_.report_route(host, describe_route(routes[i]));
    bool proxy_unreachable = false;
    auto head = get_through(routes[i], target, headers, reader, stop, proxy_unreachable);
    // The system's next choice only when this proxy was not there at all: nothing was sent yet.
    if (head || !proxy_unreachable || i + 1 == routes.size()) return head;
  }
}

Result<HttpResponseHead, std::string> HttpClient::get_through(const ProxyRoute& route, const std::string& target,
                                                              const HeaderMap& headers, const HttpBodyReader& reader,
                                                              std::stop_token stop, bool& proxy_unreachable) const {
  CurlHandle curl = take_curl_handle();
  if (!curl) return make_unexpected(std::string("builder error: the HTTP client could not be created"));
  curl_easy_setopt(curl.get(), CURLOPT_URL, target.c_str());
  if (auto applied = apply_settings(curl.get(), settings_, target, route); !applied) {
    return make_unexpected(applied.error());
  }

  std::unique_ptr<curl_slist, HeaderListDeleter> header_list;
  for (const auto& [name, value] : headers.entries()) {
    // "Name;" is libcurl's way to send a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    curl_slist* extended = curl_slist_append(header_list.get(), line.c_str());
    if (!extended) return make_unexpected(std::string("builder error: out of memory"));
    header_list.release();
    header_list.reset(extended);
  }
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, header_list.get());

  Transfer transfer;
  transfer.curl = curl.get();
  transfer.reader = &reader;
  transfer.stop = std::move(stop);
  transfer.min_rate = settings_.min_rate;
  transfer.rate_window = settings_.rate_window;
  transfer.via_proxy = !route.proxy.empty();
  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, on_header_line);
  curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_body_bytes);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &transfer);

  transfer.window_start = Clock::now();
  const CURLcode code = curl_easy_perform(curl.get());
  // The handle goes back with no pointer into this frame.
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, nullptr);
  if (transfer.cancelled) return make_unexpected(std::string(kRequestCancelled));
  if (transfer.reader_error) return make_unexpected(std::move(*transfer.reader_error));
  if (auto refused = proxy_refusal(curl.get(), route)) {
    return make_unexpected(fmt::format("error sending request for url ({}): {}", target, *refused));
  }
  if (code == CURLE_WRITE_ERROR && transfer.body_skipped && !transfer.refusal) return std::move(transfer.head);
  if (code != CURLE_OK) {
    proxy_unreachable = !route.proxy.empty() && !transfer.head_delivered &&
                        (code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_CONNECT);
    const std::string detail = transfer.refusal        ? *transfer.refusal
                               : error_text[0] != '\0' ? std::string(error_text)
                                                       : std::string(curl_easy_strerror(code));
    if (transfer.head_delivered) return make_unexpected("error reading a body from connection: " + detail);
    return make_unexpected(fmt::format("error sending request for url ({}): {}", target, detail));
  }
  transfer.deliver_head();
  if (transfer.reader_error) return make_unexpected(std::move(*transfer.reader_error));
  return std::move(transfer.head);
}

long curl_milliseconds(std::chrono::milliseconds duration) {
  const auto count = duration.count();
  if (count < 1) return 1;
  if (static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(LONG_MAX)) return LONG_MAX;
  return static_cast<long>(count);
}

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  if (!base::is_visible_ascii(value)) return std::nullopt;
  if (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (error != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return number;
}

}  // namespace velquor::updater
