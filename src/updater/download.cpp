/*
 * Fetches an update package into memory and hands it out only after its signature has been
 * checked. download_update gives the client two callbacks that feed a PackageReceiver, which
 * judges the status, enforces the size limit and collects the bytes. Once the transfer is over,
 * the status is looked at first, then the buffer is taken out, the finished handler runs, and the
 * signature check decides between bytes and an error.
 */
#include "updater/download.h"

#include <fmt/format.h>

#include "base/http_status.h"
#include "updater/client_setup.h"
#include "updater/minisign.h"

namespace velquor::updater {
namespace {

UpdaterError http_error(std::string message) {
  return UpdaterError::of(UpdaterErrorKind::http, std::move(message));
}

// With several Content-Length values only the first counts, and one that does not parse is treated
// like a missing one.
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
    // Answering false makes the client stop without reading the body, yet get() still succeeds.
    // The status is stored beforehand so that download_update can turn it into an error.
    if (status_ < 200 || status_ > 299) return false;
    content_length_ = announced_length(head.headers);
    return true;
  }

  Result<void, std::string> on_bytes(std::string_view chunk) {
    // Tested before the handler and the append, so a chunk that crosses the limit is neither
    // reported nor stored: with a limit of 10 and 8 bytes held, 2 more fit and 3 are refused.
    if (bytes_.size() + chunk.size() > limits_.max_package_bytes) {
      return make_unexpected(
          fmt::format("the update package is larger than the limit of {} bytes", limits_.max_package_bytes));
    }
    if (on_chunk_) on_chunk_(chunk.size(), content_length_);
    if (bytes_.capacity() == 0) {
      // Room for the largest package, as address space only: the announced length is not trusted.
      auto room = PackageBuffer::with_capacity(static_cast<std::size_t>(limits_.max_package_bytes));
      if (!room) return make_unexpected(room.error());
      bytes_ = std::move(*room);
    }
    return bytes_.append(chunk);
  }

  int status() const { return status_; }
  PackageBuffer take_bytes() { return std::move(bytes_); }

 private:
  const ChunkHandler& on_chunk_;
  const DownloadLimits& limits_;
  int status_ = 0;
  std::optional<std::uint64_t> content_length_;
  PackageBuffer bytes_;
};

}  // namespace

Result<PackageBuffer, UpdaterError> download_update(const Updater& updater, const Update& update,
                                                    const ChunkHandler& on_chunk, const FinishedHandler& on_finished,
                                                    std::stop_token stop, const DownloadLimits& limits) {
  HeaderMap headers = updater.headers;
  // The lookup ignores case, so an Accept header already present in any spelling is kept and no
  // second one is added.
  if (!headers.contains("Accept")) headers.append("Accept", "application/octet-stream");

  auto client = make_updater_client(updater);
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

  PackageBuffer bytes = receiver.take_bytes();
  // Also runs for an empty body, for which the chunk handler was never called.
  if (on_finished) on_finished();
  const UpdaterConfig& config = updater.settings->config;
  auto verified =
      verify_signature(bytes.view(), update.signature, config.pubkey, update.version, config.require_signed_version);
  if (!verified) return make_unexpected(verified.error());
  return bytes;
}

}  // namespace velquor::updater
