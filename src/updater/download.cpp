#include "updater/download.h"

#include <charconv>

#include <fmt/format.h>

#include "base/http_status.h"
#include "updater/client_setup.h"
#include "updater/minisign.h"

namespace velquor::updater {
namespace {

UpdaterError http_error(std::string message) {
  return UpdaterError::of(UpdaterErrorKind::http, std::move(message));
}

bool is_success(int status) { return status >= 200 && status <= 299; }

// With several Content-Length values only the first counts, and one that does not parse is treated
// like a missing one.
std::optional<std::uint64_t> announced_length(const HeaderMap& headers) {
  auto values = headers.values("Content-Length");
  if (values.empty()) return std::nullopt;
  return parse_content_length(values.front());
}

// Where a partial answer starts: "bytes 100-999/1000" or "bytes 100-999/*" gives 100.
std::optional<std::uint64_t> range_start(const HeaderMap& headers) {
  auto values = headers.values("Content-Range");
  if (values.size() != 1) return std::nullopt;
  std::string_view range = values.front();
  if (!range.starts_with("bytes ")) return std::nullopt;
  range.remove_prefix(6);
  std::uint64_t start = 0;
  const auto [end, error] = std::from_chars(range.data(), range.data() + range.size(), start);
  if (error != std::errc() || end == range.data() + range.size() || *end != '-') return std::nullopt;
  return start;
}

// What a resumed request may name to get the rest of the same package: a strong entity tag, or
// else the modification date. A weak tag does not promise the same bytes.
std::optional<std::string> resume_validator(const HeaderMap& headers) {
  auto tags = headers.values("ETag");
  if (tags.size() == 1 && tags.front().starts_with('"')) return tags.front();
  auto dates = headers.values("Last-Modified");
  if (dates.size() == 1 && !dates.front().empty()) return dates.front();
  return std::nullopt;
}

// Receives the body into one buffer, telling the caller about every chunk first; over several
// requests when a transfer breaks off and the server can send the rest.
class PackageReceiver {
 public:
  PackageReceiver(const ChunkHandler& on_chunk, const PackageLimits& limits) : on_chunk_(on_chunk), limits_(limits) {}

  // The request for the next attempt: the rest of the package when the server named it with a
  // validator, else the whole package again.
  HeaderMap next_request(const HeaderMap& headers) {
    status_ = 0;
    HeaderMap request = headers;
    if (bytes_.empty()) return request;
    if (!validator_) {
      bytes_.clear();
      return request;
    }
    resuming_ = true;
    request.replace("Range", fmt::format("bytes={}-", bytes_.size()));
    request.replace("If-Range", *validator_);
    return request;
  }

  Result<bool, std::string> on_head(const HttpResponseHead& head) {
    status_ = head.status;
    if (!is_success(status_)) return false;
    const auto announced = announced_length(head.headers);
    if (resuming_ && status_ == 206) {
      if (range_start(head.headers) != bytes_.size()) {
        return refuse(fmt::format("the server resumed the update package elsewhere than at byte {}", bytes_.size()));
      }
    } else {
      // A first answer, or a server that sends the whole package again (it ignores ranges, or the
      // package changed): start over.
      bytes_.clear();
      content_length_ = announced;
      validator_ = resume_validator(head.headers);
    }
    resuming_ = false;
    if (announced && *announced > limits_.max_package_bytes - bytes_.size()) return refuse(over_limit_text());
    return true;
  }

  Result<void, std::string> on_bytes(std::string_view chunk) {
    if (bytes_.size() + chunk.size() > limits_.max_package_bytes) return refuse(over_limit_text());
    if (on_chunk_) on_chunk_(chunk.size(), content_length_);
    if (bytes_.capacity() == 0) {
      // Room for the largest package, as address space only: the announced length is not trusted.
      auto room = PackageBuffer::with_capacity(static_cast<std::size_t>(limits_.max_package_bytes));
      if (!room) return refuse(room.error());
      bytes_ = std::move(*room);
    }
    if (auto appended = bytes_.append(chunk); !appended) return refuse(appended.error());
    return {};
  }

  // Whether the next request asks for the rest only.
  bool resumes() const { return !bytes_.empty() && validator_.has_value(); }
  std::size_t received() const { return bytes_.size(); }
  // A transfer that failed may be tried again unless the package itself was refused.
  bool may_retry() const { return !refused_ && (is_success(status_) || !bytes_.empty()); }
  int status() const { return status_; }
  PackageBuffer take_bytes() { return std::move(bytes_); }

 private:
  std::string over_limit_text() const {
    return fmt::format("the update package is larger than the limit of {} bytes", limits_.max_package_bytes);
  }
  tl::unexpected<std::string> refuse(std::string text) {
    refused_ = true;
    return make_unexpected(std::move(text));
  }

  const ChunkHandler& on_chunk_;
  const PackageLimits& limits_;
  int status_ = 0;
  bool resuming_ = false;
  bool refused_ = false;
  std::optional<std::uint64_t> content_length_;
  std::optional<std::string> validator_;
  PackageBuffer bytes_;
};

}  // namespace

Result<PackageBuffer, UpdaterError> download_update(const Updater& updater, const Update& update,
                                                    const ChunkHandler& on_chunk, const FinishedHandler& on_finished,
                                                    std::stop_token stop) {
  HeaderMap headers = updater.headers;
  if (!headers.contains("Accept")) headers.append("Accept", "application/octet-stream");

  auto client = make_updater_client(updater);
  if (!client) return make_unexpected(client.error());

  const PackageLimits& limits = updater.settings->options.package_limits;
  PackageReceiver receiver(on_chunk, limits);
  HttpBodyReader reader;
  reader.on_head = [&](const HttpResponseHead& head) { return receiver.on_head(head); };
  reader.on_chunk = [&](std::string_view chunk) { return receiver.on_bytes(chunk); };
  for (int attempt = 1;; ++attempt) {
    auto head = client->get(update.download_url, receiver.next_request(headers), reader, stop);
    if (head) break;
    // A transfer that broke off is taken up again a few times; a refusal or a cancellation is final.
    if (attempt >= limits.download_attempts || !receiver.may_retry() || stop.stop_requested()) {
      return make_unexpected(http_error(head.error()));
    }
    if (updater.trace) {
      updater.trace(fmt::format("download broke off after {} bytes ({}); {} (attempt {} of {})", receiver.received(),
                                head.error(), receiver.resumes() ? "asking for the rest" : "fetching it anew",
                                attempt + 1, limits.download_attempts));
    }
  }

  const int status = receiver.status();
  if (!is_success(status)) {
    return make_unexpected(UpdaterError::of(
        UpdaterErrorKind::network,
        fmt::format("Download request failed with status: {} {}", status, base::reason_phrase(status))));
  }

  PackageBuffer bytes = receiver.take_bytes();
  if (on_finished) on_finished();
  const UpdaterConfig& config = updater.settings->config;
  auto verified =
      verify_signature(bytes.view(), update.signature, config.pubkey, update.version, config.require_signed_version);
  if (!verified) return make_unexpected(verified.error());
  return bytes;
}

}  // namespace velquor::updater
