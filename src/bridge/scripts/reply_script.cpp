#include "bridge/scripts/reply_script.h"

#include <charconv>

#include <fmt/format.h>

#include "bridge/scripts/init_script.h"
#include "bridge/scripts/script_template.h"
#include "embedded/bridge_scripts.h"

namespace velquor::bridge {

namespace {

constexpr std::string_view parse_open = "JSON.parse('";
constexpr std::string_view parse_close = "')";

// Looks at the first character only, so text with leading white space counts as neither and
// to_js_expression leaves it as plain JSON.
bool starts_object_or_array(std::string_view text) {
  return !text.empty() && (text.front() == '{' || text.front() == '[');
}

// Escape for one character inside the single-quoted literal, or empty when it stays as it is.
// Line breaks can only stand between JSON tokens; escaping them keeps the literal on one line
// and JSON.parse reads the escaped breaks as the same whitespace.
std::string_view literal_escape(char c) {
  switch (c) {
    case '\\': return "\\\\";
    case '\'': return "\\'";
    case '\n': return "\\n";
    case '\r': return "\\r";
    default: return {};
  }
}

// data_id goes in as a quoted string but callback_id as a bare number. `message` is inserted as
// code, so it must be a valid JavaScript expression.
std::string fetch_script(std::uint32_t callback_id, std::uint32_t data_id, std::string message) {
  return render_template(
      embedded_scripts::channel_fetch_js,
      {{"fetch_command", TemplateValue::json_string(std::string(fetch_channel_data_command))},
       {"data_id", TemplateValue::json_string(std::to_string(data_id))},
       {"callback_id", TemplateValue::raw(std::to_string(callback_id))},
       {"message", TemplateValue::raw(std::move(message))}});
}

}  // namespace

std::size_t json_parse_form_size(std::string_view json_text) {
  std::size_t size = parse_open.size() + json_text.size() + parse_close.size();
  for (const char c : json_text) {
    if (!literal_escape(c).empty()) {
      // Each escape is two characters, one more than what it replaces. For {"a":"it's"} the sum is
      // 12 + 12 + 2, plus 1 for the apostrophe: 27.
      ++size;
    }
  }
  return size;
}

std::string to_js_expression(std::string_view json_text) {
  // Text of exactly 10240 bytes still goes out unchanged; the parse form starts at 10241.
  if (json_text.size() <= json_parse_threshold || !starts_object_or_array(json_text)) {
    return std::string(json_text);
  }
  // The size is worked out before anything is built, so a text over the limit costs no large
  // allocation and the reserve below is exact. Both passes must use literal_escape to agree.
  const std::size_t size = json_parse_form_size(json_text);
  if (size >= json_parse_size_limit) {
    return std::string(json_text);
  }
  std::string out;
  out.reserve(size);
  out += parse_open;
  for (const char c : json_text) {
    const std::string_view escape = literal_escape(c);
    if (escape.empty()) {
      out += c;
    } else {
      out += escape;
    }
  }
  out += parse_close;
  return out;
}

// Every answer to a call is one of these: written with a single allocation, without a formatter.
std::string reply_script(std::uint32_t callback_id, std::string_view value_expression) {
  constexpr std::string_view open = "window.__SHELL_INTERNALS__.runReply([";
  char id[10];
  const auto id_end = std::to_chars(id, id + sizeof id, callback_id).ptr;
  std::string out;
  out.reserve(open.size() + static_cast<std::size_t>(id_end - id) + 2 + value_expression.size() + 2);
  out += open;
  out.append(id, id_end);
  out += ", ";
  out += value_expression;
  out += "])";
  return out;
}

std::string array_buffer_expression(std::span<const std::uint8_t> bytes) {
  std::string out = "new Uint8Array([";
  // A byte takes at most three digits and a comma, and the closing text takes nine characters. The
  // bytes 1 and 255 give `new Uint8Array([1,255]).buffer`; an empty span gives an empty array.
  out.reserve(out.size() + bytes.size() * 4 + 9);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i != 0) {
      out += ',';
    }
    out += std::to_string(bytes[i]);
  }
  out += "]).buffer";
  return out;
}

std::string channel_message_script(std::uint32_t channel_id, std::string_view message_expression,
                                   std::uint64_t index) {
  std::string message = R"({"message": )";
  message += message_expression;
  // The doubled brace is fmt's escape for a single one: index 7 appends `, "index": 7}`, which
  // closes the object opened above.
  message += fmt::format(R"(, "index": {}}})", index);
  return reply_script(channel_id, message);
}

std::string channel_end_script(std::uint32_t channel_id, std::uint64_t index) {
  return reply_script(channel_id, fmt::format(R"({{"end": true, "index": {}}})", index));
}

std::string channel_fetch_script(std::uint32_t channel_id, std::uint32_t data_id, std::uint64_t index) {
  // Index 3 gives `{message: response, index: 3}`, where `response` is a name left for the code of
  // the fetch template to resolve.
  return fetch_script(channel_id, data_id, fmt::format("{{message: response, index: {}}}", index));
}

std::string callback_fetch_script(std::uint32_t callback_id, std::uint32_t data_id) {
  return fetch_script(callback_id, data_id, "response");
}

}  // namespace velquor::bridge
