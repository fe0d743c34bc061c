#include "updater/download.h"

#include <algorithm>
#include <new>

#include <fmt/format.h>

#include "base/http_status.h"
#include "os/memory.h"
#include "updater/client_setup.h"
#include "updater/minisign.h"

namespace velquor::updater {
namespace {

UpdaterError http_error(std::string message) {
  return UpdaterError::of(UpdaterErrorKind::http, std::move(message));
}

std::optional<std::uint64_t> announced_length(const HeaderMap& headers) {
  auto values = headers.values("Content-Length");
  if (values.empty()) return std::nullopt;
  return parse_content_length(values.front());
}

// Receives the body into one buffer, telling the caller about every chunk first.
class PackageReceiver {
 public:
  PackageReceiver(const ChunkHandler& on_chunk, const DownloadLimits& limits)
      : on_chunk_(on_chunk), limits_(limits) {}

  bool on_head(const HttpResponseHead& head) {
    status_ = head.status;
    if (status_ < 200 || status_ > 299) return false;
    content_length_ = announced_length(head.headers);
    if (content_length_) {
      try {
        const auto planned = std::min({*content_length_, limits_.max_reserved_bytes, limits_.max_package_bytes});
        bytes_.reserve(static_cast<std::size_t>(planned));
        os::advise_large_buffer(bytes_.data(), bytes_.capacity());
      } catch (const std::bad_alloc&) {
        // Not fatal: the buffer grows as the bytes arrive instead.
      }
    }
    return true;
  }

  Result<void, std::string> on_bytes(std::string_view chunk) {
    if (bytes_.size() + chunk.size() > limits_.max_package_bytes) {
      return make_unexpected(
          fmt::format("the update package is larger than the limit of {} bytes", limits_.max_package_bytes));
    }
    if (on_chunk_) on_chunk_(chunk.size(), content_length_);
    try {
      bytes_.append(chunk);
    } catch (const std::bad_alloc&) {
      return make_unexpected(fmt::format("not enough memory to hold the update package ({} bytes so far)",
                                         bytes_.size()));
    } catch (const std::length_error&) {
      return make_unexpected(std::string("the update package does not fit in memory"));
    }
    return {};
  }

  int status() const { return status_; }
  std::string take_bytes() { return std::move(bytes_); }

 private:
  const ChunkHandler& on_chunk_;
  const DownloadLimits& limits_;
  int status_ = 0;
  std::optional<std::uint64_t> content_length_;
  std::string bytes_;
};

}  // namespace

Result<std::string, UpdaterError> download_update(const Update& update, const ChunkHandler& on_chunk,
                                                  const FinishedHandler& on_finished, std::stop_token stop,
                                                  const DownloadLimits& limits) {
  HeaderMap headers = update.headers;
  if (!headers.contains("Accept")) headers.append("Accept", "application/octet-stream");

  auto client = make_updater_client(
      {update.config, update.timeout, update.proxy, update.no_proxy, update.configure_client});
  if (!client) return make_unexpected(client.error());

  PackageReceiver receiver(on_chunk, limits);
  HttpBodyReader reader;
  reader.on_head = [&](const HttpResponseHead& head) { return receiver.on_head(head); };
  reader.on_chunk = [&](std::string_view chunk) { return receiver.on_bytes(chunk); };
  auto head = client->get(update.download_url, headers, reader, std::move(stop));
  if (!head) return make_unexpected(http_error(head.error()));

  const int status = receiver.status();
  if (status < 200 || status > 299) {
    return make_unexpected(UpdaterError::of(
        UpdaterErrorKind::network,
        fmt::format("Download request failed with status: {} {}", status, base::reason_phrase(status))));
  }

  std::string bytes = receiver.take_bytes();
  if (on_finished) on_finished();
  auto verified = verify_signature(bytes, update.signature, update.config.pubkey, update.version,
                                   update.config.require_signed_version);
  if (!verified) return make_unexpected(verified.error());
  return bytes;
}

}  // namespace velquor::updater
