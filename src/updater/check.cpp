#include "updater/check.h"

#include <fmt/format.h>

#include "updater/client_setup.h"
#include "updater/endpoint_template.h"
#include "updater/offer.h"
#include "updater/package_buffer.h"
#include "updater/release.h"

namespace velquor::updater {
namespace {

bool is_success(int status) { return status >= 200 && status <= 299; }

UpdaterError http_error(std::string message) {
  return UpdaterError::of(UpdaterErrorKind::http, std::move(message));
}

// What one endpoint said, in the terms of the endpoint loop.
struct EndpointAnswer {
  enum class Outcome { request_failed, not_success, no_content, body_failed, release, not_release };
  // error is filled for request_failed, body_failed and not_release; release and raw are filled
  // only for the release outcome.
  Outcome outcome;
  std::optional<UpdaterError> error;
  std::optional<ReleaseInfo> release;
  Json raw;
};

EndpointAnswer ask_endpoint(const HttpClient& client, const std::string& url, const HeaderMap& headers,
                            std::stop_token stop) {
  using Outcome = EndpointAnswer::Outcome;
  int status = 0;
  // Room for the largest answer as address space, taken as the text arrives and all given back to
  // the system with the buffer: an answer never grows by copying, nor stays in the heap after.
  PackageBuffer body;
  HttpBodyReader reader;
  const auto too_large = [] {
    return make_unexpected(
        fmt::format("error decoding response body: the answer is larger than {} bytes", kMaxReleaseAnswerBytes));
  };
  reader.on_head = [&](const HttpResponseHead& head) -> Result<bool, std::string> {
    status = head.status;
    if (!is_success(status) || status == 204) return false;
    const auto lengths = head.headers.values("Content-Length");
    const auto announced = lengths.empty() ? std::nullopt : parse_content_length(lengths.front());
    if (announced && *announced > kMaxReleaseAnswerBytes) return too_large();
    return true;
  };
  reader.on_chunk = [&](std::string_view chunk) -> Result<void, std::string> {
    if (body.size() + chunk.size() > kMaxReleaseAnswerBytes) return too_large();
    if (body.capacity() == 0) {
      auto room = PackageBuffer::with_capacity(kMaxReleaseAnswerBytes);
      if (!room) return make_unexpected(room.error());
      body = std::move(*room);
    }
    return body.append(chunk);
  };
  auto head = client.get(url, headers, reader, std::move(stop));
  if (!head) {
    // A failure after a 2xx head means the body could not be read: that ends the whole check.
    const bool body_wanted = is_success(status) && status != 204;
    return {body_wanted ? Outcome::body_failed : Outcome::request_failed, http_error(head.error()), {}, {}};
  }
  if (!is_success(status)) return {Outcome::not_success, {}, {}, {}};
  if (status == 204) return {Outcome::no_content, {}, {}, {}};

  auto parsed = parse_release_answer(body.view());
  if (!parsed) {
    return {Outcome::body_failed, http_error(fmt::format("error decoding response body: {}", parsed.error())), {}, {}};
  }
  Json raw = std::move(*parsed);
  auto release = interpret_release(raw);
  if (!release) {
    return {Outcome::not_release, UpdaterError::of(UpdaterErrorKind::json, release.error()), {}, {}};
  }
  return {Outcome::release, {}, std::move(*release), std::move(raw)};
}

}  // namespace

Result<std::optional<Update>, UpdaterError> check_for_update(const Updater& updater, std::stop_token stop) {
  using Outcome = EndpointAnswer::Outcome;
  HeaderMap headers = updater.headers;
  if (!headers.contains("Accept")) headers.append("Accept", "application/json");

  const UpdaterSettings& settings = *updater.settings;
  const TemplateValues values{
      encode_current_version(settings.program.current_version.to_string()),
      updater.target.value_or(settings.platform.os),
      updater.arch,
      settings.platform.bundle_type,
  };

  // Survives later answers outside 2xx: when the first endpoint cannot be reached and the second
  // answers 404, the first one's error is returned. With nothing but such answers, or with no
  // endpoints, it stays empty and the result is no_valid_release.
  std::optional<UpdaterError> last_error;
  std::optional<EndpointAnswer> accepted;
  for (const auto& endpoint : updater.endpoints) {
    if (stop.stop_requested()) return make_unexpected(http_error("the request was cancelled"));
    // Parsed again because filling in the values can make the address invalid, which ends the
    // check at once.
    auto url = base::parse_url(fill_endpoint_template(endpoint.href(), values));
    if (!url) return make_unexpected(UpdaterError::of(UpdaterErrorKind::url_invalid, url.error()));
    auto client = make_updater_client(updater);
    if (!client) return make_unexpected(client.error());

    EndpointAnswer answer = ask_endpoint(*client, url->href(), headers, stop);
    switch (answer.outcome) {
      case Outcome::request_failed:
      case Outcome::not_release: last_error = std::move(answer.error); continue;
      case Outcome::not_success: continue;
      case Outcome::no_content: return std::optional<Update>{};
      case Outcome::body_failed: return make_unexpected(std::move(*answer.error));
      case Outcome::release: break;
    }
    // An earlier endpoint's failure must be forgotten here, since last_error is tested before
    // accepted.
    last_error.reset();
    accepted = std::move(answer);
    break;
  }
  if (last_error) return make_unexpected(std::move(*last_error));
  if (!accepted) return make_unexpected(UpdaterError::no_valid_release());
  return offer_update(updater, *accepted->release, std::move(accepted->raw), values.target);
}

}  // namespace velquor::updater
