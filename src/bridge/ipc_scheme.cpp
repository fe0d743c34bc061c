#include "bridge/ipc_scheme.h"

#include <fmt/format.h>

#include "base/http_header.h"
#include "base/media_type.h"
#include "base/percent.h"
#include "bridge/caller_address.h"
#include "bridge/channel.h"
#include "bridge/dispatch.h"
#include "bridge/json_reader.h"
#include "bridge/page_input.h"

namespace velquor::bridge {
namespace {

using platform::SchemeRequest;
using platform::SchemeResponse;

constexpr std::string_view octet_stream = "application/octet-stream";
constexpr std::string_view json_type = "application/json";

using HeaderPairs = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// An answer with its own headers and those every answer has, which let the page's fetch read it
// across origins and see Shell-Response. The list is made at its final size: every call's answer
// is built here.
SchemeResponse answer(int status, HeaderPairs own, std::string body) {
  SchemeResponse response{status, {}, std::move(body)};
  response.headers.reserve(own.size() + 2);
  for (const auto& [name, value] : own) response.headers.emplace_back(name, value);
  response.headers.emplace_back("Access-Control-Allow-Origin", "*");
  response.headers.emplace_back("Access-Control-Expose-Headers", "Shell-Response");
  return response;
}

SchemeResponse text_response(int status, std::string text) {
  return answer(status, {{"Content-Type", "text/plain"}}, std::move(text));
}

// No command key the shell answers is anywhere near this long, and the answers to a longer one
// (refused, or not found) show only its first 256 bytes.
constexpr std::size_t longest_key = 4096;
// Written bytes that decode to more than longest_key: three make at least one, and what a cut at
// the end changes (a broken escape or character) lies past the limit.
constexpr std::size_t written_enough = 3 * (longest_key + 4);

// The command key of "http://ipc.localhost/<path>" or "ipc://localhost/<path>": the path without
// its leading slash, query or fragment, percent-decoded. Of a longer path only enough to exceed
// longest_key is read, never the megabytes a page may put in its address.
std::string command_key(std::string_view url) {
  if (auto scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
    url.remove_prefix(scheme_end + 3);
    const auto slash = url.find('/');
    url = slash == std::string_view::npos ? std::string_view() : url.substr(slash);
  }
  if (url.starts_with('/')) url.remove_prefix(1);
  const std::string_view start = url.substr(0, written_enough + 1);
  std::size_t end = 0;  // a plain scan: find_first_of looks up every byte in its set by a call
  while (end < start.size() && start[end] != '?' && start[end] != '#') ++end;
  const std::string_view path = start.substr(0, end);
  if (path.size() <= written_enough) return base::percent_decode_lossy(path);
  std::string key = base::percent_decode_lossy(path.substr(0, written_enough));
  std::size_t cut = longest_key + 1;
  while (cut > 0 && (static_cast<unsigned char>(key[cut]) & 0xC0) == 0x80) --cut;  // whole characters
  key.resize(cut);
  return key;
}

// The request headers the bridge reads, each the first of its name (compared without regard to
// case, as base::find_header finds them), found in one pass over the list: every call reads all
// five, and their names differ in length, so each header is compared with one name at most.
struct BridgeHeaders {
  const std::string* content_type = nullptr;
  const std::string* invoke_key = nullptr;
  const std::string* origin = nullptr;
  const std::string* callback = nullptr;
  const std::string* error = nullptr;
};

BridgeHeaders find_bridge_headers(const base::HeaderList& headers) {
  BridgeHeaders found;
  for (const auto& [name, value] : headers) {
    const std::string** slot = nullptr;
    std::string_view wanted;
    switch (name.size()) {
      case 6: slot = &found.origin, wanted = "Origin"; break;
      case 11: slot = &found.error, wanted = "Shell-Error"; break;
      case 12: slot = &found.content_type, wanted = "Content-Type"; break;
      case 14: slot = &found.callback, wanted = "Shell-Callback"; break;
      case 16: slot = &found.invoke_key, wanted = "Shell-Invoke-Key"; break;
      default: continue;
    }
    if (!*slot && base::iequals(name, wanted)) *slot = &value;
  }
  return found;
}

// A header that must be present and a visible ASCII string.
Result<std::string_view, std::string> string_header(const std::string* value, std::string_view missing,
                                                    std::string_view not_string) {
  if (!value) return make_unexpected(std::string(missing));
  if (!base::is_visible_ascii(*value)) return make_unexpected(std::string(not_string));
  return std::string_view(*value);
}

// The page's callback and error ids: checked so that a malformed request is refused, but the
// answer goes back as the HTTP response, so they are not kept.
Result<void, std::string> check_id_header(const std::string* value, std::string_view missing,
                                          std::string_view not_string, std::string_view not_number) {
  auto text = string_header(value, missing, not_string);
  if (!text) return make_unexpected(text.error());
  if (!parse_u32_decimal(*text)) return make_unexpected(std::string(not_number));
  return {};
}

Result<runtime::RequestBody, std::string> parse_body(std::string_view essence,
                                                     std::string_view content_type, std::string body) {
  if (essence == octet_stream) return runtime::RequestBody(runtime::RawBytes{std::move(body)});
  if (essence == json_type) {
    // A call without arguments sends "{}": the same empty object the reader would make of it.
    if (body.empty() || body == "{}") return runtime::RequestBody(Json::object());
    auto parsed = parse_json(body);
    if (!parsed) return make_unexpected(parsed.error());
    return runtime::RequestBody(std::move(*parsed));
  }
  return make_unexpected("content type " + std::string(content_type) + " is not implemented");
}

// The request as a bridge request, checking in the order the page's failures are reported.
Result<BridgeRequest, std::string> parse_request(SchemeRequest& request) {
  BridgeRequest parsed;
  parsed.command = command_key(request.url);
  const BridgeHeaders headers = find_bridge_headers(request.headers);

  std::string_view content_type = octet_stream;
  std::string_view essence = octet_stream;
  std::string parsed_essence;
  if (const std::string* header = headers.content_type; header && base::is_visible_ascii(*header)) {
    content_type = *header;
    // The two types the page's script sends, written as it writes them, are their own essence.
    if (content_type == json_type || content_type == octet_stream) {
      essence = content_type;
    } else {
      auto media_type = base::parse_media_type(*header);
      if (!media_type) return make_unexpected(std::string("unknown content type"));
      parsed_essence = media_type->essence();
      essence = parsed_essence;
    }
  }

  auto key = string_header(headers.invoke_key, "missing Shell-Invoke-Key header",
                           "Shell invoke key header value must be a string");
  if (!key) return make_unexpected(key.error());
  parsed.invoke_key = std::string(*key);

  auto origin = string_header(headers.origin, "missing Origin header", "Origin header value must be a string");
  if (!origin) return make_unexpected(origin.error());
  auto origin_url = parse_caller_address(*origin);
  if (!origin_url) return make_unexpected(std::string("Origin header is not a valid URL"));
  parsed.origin = std::move(*origin_url);

  auto callback = check_id_header(headers.callback, "missing Shell-Callback header",
                                  "Shell callback header value must be a string",
                                  "Shell callback header value must be a numeric string");
  if (!callback) return make_unexpected(callback.error());
  auto error = check_id_header(headers.error, "missing Shell-Error header",
                               "Shell error header value must be a string",
                               "Shell error header value must be a numeric string");
  if (!error) return make_unexpected(error.error());

  auto body = parse_body(essence, content_type, std::move(request.body));
  if (!body) return make_unexpected(body.error());
  parsed.body = std::move(*body);
  parsed.headers = std::move(request.headers);
  return parsed;
}

SchemeResponse reply_response(runtime::BridgeReply reply) {
  if (!reply.ok) {
    return answer(200, {{"Content-Type", json_type}, {"Shell-Response", "error"}},
                  reply.failure.dump(-1, ' ', false, Json::error_handler_t::replace));
  }
  const bool raw = reply.body.kind == runtime::ReplyBody::Kind::raw;
  return answer(200, {{"Content-Type", raw ? octet_stream : json_type}, {"Shell-Response", "ok"}},
                std::move(reply.body.data));
}

void answer_parsed(const runtime::AppHandle& app, const Endpoint& endpoint, platform::SchemeResponder respond,
                   Result<BridgeRequest, std::string> parsed) {
  if (!parsed) {
    respond(text_response(500, std::move(parsed.error())));
    return;
  }
  dispatch(app, endpoint, std::move(*parsed), [respond = std::move(respond)](runtime::BridgeReply reply) {
    respond(reply_response(std::move(reply)));
  });
}

void handle_ipc_request(const runtime::AppHandle& app, const std::shared_ptr<const Endpoint>& endpoint,
                        PageInput& input, SchemeRequest request, platform::SchemeResponder respond) {
  if (request.method == "OPTIONS") {
    respond(answer(200, {{"Access-Control-Allow-Headers", "*"}}, {}));
    return;
  }
  if (request.method != "POST") {
    respond(text_response(405, "only POST and OPTIONS are allowed"));
    return;
  }
  if (!app.backend().webview_url(endpoint->webview.label)) {
    respond(text_response(500, "failed to acquire webview reference"));
    return;
  }
  if (request.body_too_large) {
    respond(text_response(500, fmt::format("request body larger than {} bytes", platform::max_page_input)));
    return;
  }
  if (input.reads_at_once(request.url.size() + request.body.size())) {
    answer_parsed(app, *endpoint, std::move(respond), parse_request(request));
    return;
  }
  input.read_aside([app, endpoint, request = std::move(request),
                    respond = std::move(respond)]() mutable -> std::function<void()> {
    auto parsed = parse_request(request);
    return [app, endpoint, respond = std::move(respond), parsed = std::move(parsed)]() mutable {
      answer_parsed(app, *endpoint, std::move(respond), std::move(parsed));
    };
  });
}

}  // namespace

platform::SchemeHandler make_ipc_scheme_handler(runtime::AppHandle app, std::shared_ptr<const Endpoint> endpoint) {
  auto input = std::make_shared<PageInput>(app);
  return [app = std::move(app), endpoint = std::move(endpoint), input](SchemeRequest request,
                                                                       platform::SchemeResponder respond) {
    handle_ipc_request(app, endpoint, *input, std::move(request), std::move(respond));
  };
}

}  // namespace velquor::bridge
