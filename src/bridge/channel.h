#pragma once
// Page channels: streams from a command to a page callback. Small messages go inline in a reply
// script; large ones wait in the channel-data queue until the page fetches them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "bridge/args.h"
#include "runtime/app.h"
#include "runtime/invoke.h"

namespace velquor::bridge {

// JSON text at or above this size, and raw bytes at or above the next, travel by fetch.
inline constexpr std::size_t inline_json_limit = 8192;
inline constexpr std::size_t inline_raw_limit = 1024;

// The prefix of a channel argument: "__CHANNEL__:" followed by the decimal callback id.
inline constexpr std::string_view channel_prefix = "__CHANNEL__:";

// A decoded channel argument, not yet bound to a web view.
struct ChannelRef {
  runtime::CallbackId id = 0;
};

template <>
struct ArgDecoder<ChannelRef> {
  // "invalid channel value `{value}`, expected a string in the `__CHANNEL__:ID` format".
  static Result<ChannelRef, std::string> decode(const Json& value);
};

// One channel to a page callback. Shared by its holders (std::shared_ptr): when the last one lets
// go, a page channel sends its end marker with the number of messages sent. Any thread may send.
class Channel {
 public:
  enum class Kind {
    page,      // messages carry their index; an end marker follows the last one
    callback,  // an invoke's own callback receives the bare value; no end marker
  };

  Channel(runtime::AppHandle app, runtime::WebviewRef webview, runtime::CallbackId id, Kind kind);
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  runtime::CallbackId id() const { return id_; }
  const runtime::WebviewRef& webview() const { return webview_; }
  // Messages handed over so far.
  std::uint64_t sent() const { return counter_.load(); }

  // Sends JSON text (inserted into the page unchanged: it must be valid JSON). Each send fails
  // when its script can no longer be handed to the page (the run loop has ended); a message for
  // a web view that has gone is dropped without an error.
  Result<void, runtime::ShellError> send_json(std::string json_text);
  Result<void, runtime::ShellError> send(const Json& value);
  Result<void, runtime::ShellError> send_raw(std::string bytes);
  Result<void, runtime::ShellError> send_body(runtime::ReplyBody body);

 private:
  Result<void, runtime::ShellError> send_by_fetch(runtime::ReplyBody body, std::uint64_t index);

  runtime::AppHandle app_;
  runtime::WebviewRef webview_;
  runtime::CallbackId id_;
  Kind kind_;
  std::atomic<std::uint64_t> counter_{0};
};

// A page channel bound to webview (the web view that made the call).
std::shared_ptr<Channel> page_channel(const runtime::AppHandle& app, const runtime::WebviewRef& webview,
                                      runtime::CallbackId id);
// A callback channel on an invoke's callback id (the message transport's answers).
std::shared_ptr<Channel> callback_channel(const runtime::AppHandle& app,
                                          const runtime::WebviewRef& webview, runtime::CallbackId id);

// The channel-data module "__SHELL_CHANNEL__" with its `fetch` command; its set-up registers the
// channel-data queue as managed state.
runtime::Module channel_module();

// A decimal unsigned 32-bit number with at most one leading "+" and nothing else.
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text);

}  // namespace velquor::bridge
