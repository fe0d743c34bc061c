#pragma once
// Scripts the shell evaluates in a page to answer it: command replies and channel messages.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velquor::bridge {

// JSON text longer than this (and starting with '{' or '[') is written as JSON.parse('...'),
// which engines read faster than a large object literal.
inline constexpr std::size_t json_parse_threshold = 10240;
// The parse form is given up when it would reach this size (two less than 2^30): engines
// refuse string literals that long.
inline constexpr std::size_t json_parse_size_limit = 1073741822;

// Size of JSON.parse('...') for `json_text`, escapes included.
std::size_t json_parse_form_size(std::string_view json_text);

// `json_text` as a JavaScript expression with the same value (see the thresholds above).
std::string to_js_expression(std::string_view json_text);

// `window.__SHELL_INTERNALS__.runReply([<id>, <value_expression>])`: one expression statement
// that hands the page's runCallback the id and the value. A call of a function on a path from
// the global object with one JSON argument is run by WebKit's script engine as it is read, without
// compiling it; a call with two arguments would be compiled anew for every reply, since each names
// its own id. That compilation was most of the page's share of a message round trip.
std::string reply_script(std::uint32_t callback_id, std::string_view value_expression);

// `new Uint8Array([...]).buffer`: raw bytes as a page ArrayBuffer.
std::string array_buffer_expression(std::span<const std::uint8_t> bytes);

// Page channel message inline: the reply {"message": <expr>, "index": N} to the channel's callback
// (JSON itself when the message is, see reply_script).
std::string channel_message_script(std::uint32_t channel_id, std::string_view message_expression,
                                   std::uint64_t index);

// End marker of a page channel: the reply {"end": true, "index": N}.
std::string channel_end_script(std::uint32_t channel_id, std::uint64_t index);

// The page fetches queued data `data_id` and hands {message: value, index: N} to the channel.
std::string channel_fetch_script(std::uint32_t channel_id, std::uint32_t data_id, std::uint64_t index);

// The same for a callback channel: the callback receives the fetched value itself.
std::string callback_fetch_script(std::uint32_t callback_id, std::uint32_t data_id);

}  // namespace velquor::bridge
