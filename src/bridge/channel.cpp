/*
 * Delivers a command's messages to a page callback by running scripts in its web view. A send
 * takes the next index from the atomic counter, then either puts the payload inline in a script or
 * passes it to send_by_fetch, which queues it on the loop thread and runs a script carrying its
 * queue id. The module's fetch command then answers from the same queue, found through the app
 * handle, using the id in the request's header.
 */
#include "bridge/channel.h"

#include <fmt/format.h>

#include "base/http_header.h"
#include "bridge/channel_queue.h"
#include "bridge/command_table.h"
#include "bridge/dispatch.h"
#include "bridge/scripts/reply_script.h"

namespace velquor::bridge {
namespace {

// A view, not a copy: the string must stay alive and unchanged while the span is in use.
std::span<const std::uint8_t> byte_span(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

void fetch_channel_data(const runtime::AppHandle& app, runtime::Invocation& invocation) {
  const auto header = invocation.header("Shell-Channel-Id");
  std::optional<std::uint32_t> id;
  if (header && base::is_visible_ascii(*header)) id = parse_u32_decimal(*header);
  if (!id) {
    invocation.resolver.reject_text("missing channel id header");
    return;
  }
  // The lookup uses the calling web view's own label as well as the id, matching the pair that
  // send_by_fetch pushed under.
  auto body = ChannelDataIpcQueue::of(app)->take(invocation.webview.label, *id);
  if (!body) {
    invocation.resolver.reject_text("data not found");
    return;
  }
  invocation.resolver.respond(runtime::BridgeReply::success(std::move(*body)));
}

}  // namespace

std::optional<std::uint32_t> parse_u32_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Testing after each digit keeps value small enough that the next multiplication cannot
    // overflow 64 bits. "4294967295" passes and "4294967296" fails at its last digit; "+7" and
    // "007" both give 7, and a lone "+" was refused above.
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

Result<ChannelRef, std::string> ArgDecoder<ChannelRef>::decode(const Json& value) {
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (std::string_view(text).starts_with(channel_prefix)) {
      if (auto id = parse_u32_decimal(std::string_view(text).substr(channel_prefix.size()))) {
        return ChannelRef{*id};
      }
    }
  }
  // A string is shown without JSON quotes, other values as their JSON text. The replace handler
  // keeps dump from throwing on invalid UTF-8.
  const std::string shown =
      value.is_string() ? value.get<std::string>() : value.dump(-1, ' ', false, Json::error_handler_t::replace);
  return make_unexpected(
      fmt::format("invalid channel value `{}`, expected a string in the `{}ID` format", shown, channel_prefix));
}

Result<std::shared_ptr<Channel>, std::string> Args::channel(std::string_view key,
                                                            const runtime::AppHandle& app) const {
  // The error already carries the "invalid args" wrapping from required(), so it is passed on as
  // it is.
  auto ref = required<ChannelRef>(key);
  if (!ref) return make_unexpected(ref.error());
  return page_channel(app, invocation_.webview, ref->id);
}

Channel::Channel(runtime::AppHandle app, runtime::WebviewRef webview, runtime::CallbackId id, Kind kind)
    : app_(std::move(app)), webview_(std::move(webview)), id_(id), kind_(kind) {}

// The counter holds the number of indexes given out: after three sends they are 0, 1 and 2, and
// the marker carries 3. It runs on whichever thread drops the last reference.
Channel::~Channel() {
  // Nobody is left to tell when the end marker cannot go out.
  if (kind_ == Kind::page) (void)app_.evaluate_script(webview_.label, channel_end_script(id_, counter_.load()));
}

Result<void, runtime::ShellError> Channel::send(const Json& value) {
  return send_json(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Result<void, runtime::ShellError> Channel::send_json(std::string json_text) {
  // Claimed before the route is chosen, so inline and fetched messages share one numbering. Text
  // of 8191 bytes still goes inline, 8192 by fetch.
  const std::uint64_t index = counter_.fetch_add(1);
  if (json_text.size() >= inline_json_limit) {
    return send_by_fetch(runtime::ReplyBody::json_text(std::move(json_text)), index);
  }
  return app_.evaluate_script(webview_.label, kind_ == Kind::page ? channel_message_script(id_, json_text, index)
                                                                  : reply_script(id_, json_text));
}

Result<void, runtime::ShellError> Channel::send_raw(std::string bytes) {
  const std::uint64_t index = counter_.fetch_add(1);
  if (bytes.size() >= inline_raw_limit) return send_by_fetch(runtime::ReplyBody::raw(std::move(bytes)), index);
  // Up to 1023 bytes are written into the script itself as an expression that builds the buffer.
  const std::string buffer = array_buffer_expression(byte_span(bytes));
  return app_.evaluate_script(webview_.label, kind_ == Kind::page ? channel_message_script(id_, buffer, index)
                                                                  : reply_script(id_, buffer));
}

Result<void, runtime::ShellError> Channel::send_body(runtime::ReplyBody body) {
  // Anything not marked raw is taken as JSON text and goes into the page unparsed, so it must
  // already be valid JSON.
  if (body.kind == runtime::ReplyBody::Kind::raw) return send_raw(std::move(body.data));
  return send_json(std::move(body.data));
}

Result<void, runtime::ShellError> Channel::send_by_fetch(runtime::ReplyBody body, std::uint64_t index) {
  // On the loop thread, where the web views live: queueing and the fetch script stay in the order
  // of the channel's other scripts, and a message for a web view that has gone is dropped there.
  auto queue = ChannelDataIpcQueue::of(app_);
  // The task captures copies and not this, so the channel may be destroyed before it runs. It is
  // mutable so that body can be moved into the queue.
  const bool posted = app_.post([app = app_, queue, label = webview_.label, id = id_, kind = kind_, index,
                                 body = std::move(body)]() mutable {
    // Tested before the push, since a payload queued for a web view that has gone would have no
    // page to fetch it.
    if (!app.backend().webview_url(label)) return;
    // The push comes before the script because the script needs the id it returns, and the data
    // must be waiting when the page asks.
    const std::uint32_t data_id = queue->push(label, std::move(body));
    app.backend().evaluate_script(label, kind == Kind::page ? channel_fetch_script(id, data_id, index)
                                                            : callback_fetch_script(id, data_id));
  });
  // Success means just that the task was posted; what happens to the message on the loop thread is
  // not reported to the sender.
  if (!posted) return make_unexpected(runtime::ShellError::event_loop_closed());
  return {};
}

std::shared_ptr<Channel> page_channel(const runtime::AppHandle& app, const runtime::WebviewRef& webview,
                                      runtime::CallbackId id) {
  return std::make_shared<Channel>(app, webview, id, Channel::Kind::page);
}

std::shared_ptr<Channel> callback_channel(const runtime::AppHandle& app,
                                          const runtime::WebviewRef& webview, runtime::CallbackId id) {
  return std::make_shared<Channel>(app, webview, id, Channel::Kind::callback);
}

runtime::Module channel_module() {
  return make_module(std::string(channel_module_name), [](const runtime::AppHandle& app) {
    ChannelDataIpcQueue::of(app);
    // The handler keeps its own copy of app, as it is called after this set-up function has
    // returned.
    return CommandList{{"fetch", [app](runtime::Invocation& invocation) { fetch_channel_data(app, invocation); }}};
  });
}

}  // namespace velquor::bridge
