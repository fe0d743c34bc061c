#include "bridge/message_reader.h"

#include <fmt/format.h>

#include "base/json_input.h"
#include "bridge/args.h"
#include "bridge/channel.h"
#include "bridge/json_reader.h"

namespace velquor::bridge {
namespace {

constexpr std::size_t message_fields = 6;
// The positions matter: read_field switches on them and the array form is read by them, so a
// change of order here has to be made there too.
constexpr std::string_view field_names[message_fields] = {"cmd",     "callback", "error",
                                                          "payload", "options",  "__SHELL_INVOKE_KEY__"};

Result<void, std::string> read_options(const Json& options, Message& message) {
  // Null counts as absent, for the options as a whole and for each of the two members, and leaves
  // the message's defaults. Other members are ignored.
  if (options.is_null()) return {};
  if (!options.is_object()) return make_unexpected(invalid_type(options, "struct RequestOptions"));
  if (auto headers = options.find("headers"); headers != options.end() && !headers->is_null()) {
    auto decoded = ArgDecoder<runtime::HeaderList>::decode(*headers);
    if (!decoded) return make_unexpected(decoded.error());
    message.headers = std::move(*decoded);
  }
  if (auto blocked = options.find("customProtocolIpcBlocked"); blocked != options.end() && !blocked->is_null()) {
    if (!blocked->is_boolean()) return make_unexpected(invalid_type(*blocked, "a boolean"));
    message.custom_protocol_ipc_blocked = blocked->get<bool>();
  }
  return {};
}

// Reads field i of the message from value (absent: nullptr, allowed for "options" only); the
// payload is moved out of it.
Result<void, std::string> read_field(std::size_t i, Json* value, Message& message) {
  if (!value) {
    if (i == 4) return {};
    return make_unexpected(fmt::format("missing field `{}`", field_names[i]));
  }
  switch (i) {
    case 0:
    case 5: {
      auto text = ArgDecoder<std::string>::decode(*value);
      if (!text) return make_unexpected(text.error());
      (i == 0 ? message.cmd : message.invoke_key) = std::move(*text);
      return {};
    }
    case 1:
    case 2: {
      auto id = ArgDecoder<std::uint32_t>::decode(*value);
      if (!id) return make_unexpected(id.error());
      (i == 1 ? message.callback : message.error) = *id;
      return {};
    }
    case 3:
      // Any JSON type is accepted as payload, null included; only a missing payload is an error.
      message.payload = std::move(*value);
      return {};
    default:
      return read_options(*value, message);
  }
}

// The transport script's text, read front to back; every step either takes exactly what the
// script writes or gives up.
class TransportText {
 public:
  explicit TransportText(std::string_view text) : rest_(text) {}

  bool take(std::string_view expected) {
    // A mismatch leaves the cursor where it was, so the caller can try another word at the same
    // place, as it does with "true" and "false".
    if (!rest_.starts_with(expected)) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }

  // A string of printable ASCII without escapes, up to its closing quote.
  std::optional<std::string> plain_string() {
    // The opening quote has already been taken with the literal before it. From ping","callback":7
    // this gives ping and leaves ,"callback":7 to read. An escape, a control character or a
    // non-ASCII byte stops the loop before a closing quote, and the scan gives up.
    std::size_t i = 0;
    while (i < rest_.size() && rest_[i] >= 0x20 && rest_[i] <= 0x7E && rest_[i] != '"' && rest_[i] != '\\') ++i;
    if (i == rest_.size() || rest_[i] != '"') return std::nullopt;
    std::string value(rest_.substr(0, i));
    rest_.remove_prefix(i + 1);
    return value;
  }

  // A decimal without sign, fraction or leading zero (JSON has none), at most the largest 32-bit id.
  std::optional<runtime::CallbackId> id() {
    std::size_t end = 0;
    while (end < rest_.size() && rest_[end] >= '0' && rest_[end] <= '9') ++end;
    const auto digits = rest_.substr(0, end);
    if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
    auto value = parse_u32_decimal(digits);
    if (value) rest_.remove_prefix(digits.size());
    return value;
  }

  // The text of an object or array, found by its brackets outside strings; the JSON reader
  // checks it afterwards.
  std::optional<std::string_view> bracketed_value() {
    if (rest_.empty() || (rest_[0] != '{' && rest_[0] != '[')) return std::nullopt;
    // The text starts with an opening bracket, so depth is at least 1 before any closing one and
    // cannot wrap below zero. Both kinds share the count: {"a":[1]} goes 1, 2, 1, 0. A mismatched
    // {] also ends at 0 and is left for the JSON reader to refuse.
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < rest_.size(); ++i) {
      const char c = rest_[i];
      if (in_string) {
        // Skips the escaped character, so that \" does not end the string and a bracket after it
        // is not counted.
        if (c == '\\') ++i;
        else if (c == '"') in_string = false;
      } else if (c == '"') {
        in_string = true;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if ((c == '}' || c == ']') && --depth == 0) {
        const auto value = rest_.substr(0, i + 1);
        rest_.remove_prefix(i + 1);
        return value;
      }
    }
    return std::nullopt;
  }

  bool at_end() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace

std::optional<Message> read_transport_message(std::string_view text) {
  TransportText in(text);
  Message message;
  if (!in.take("{\"cmd\":\"")) return std::nullopt;
  auto cmd = in.plain_string();
  if (!cmd || !in.take(",\"callback\":")) return std::nullopt;
  auto callback = in.id();
  if (!callback || !in.take(",\"error\":")) return std::nullopt;
  auto error = in.id();
  if (!error || !in.take(",\"options\":{\"customProtocolIpcBlocked\":")) return std::nullopt;
  const bool blocked = in.take("true");
  if ((!blocked && !in.take("false")) || !in.take("},\"payload\":")) return std::nullopt;
  auto payload_text = in.bracketed_value();
  if (!payload_text || !in.take(",\"__SHELL_INVOKE_KEY__\":\"")) return std::nullopt;
  auto key = in.plain_string();
  if (!key || !in.take("}") || !in.at_end()) return std::nullopt;
  // Inside the envelope the payload is one level down: it gets one level less than the whole text.
  // A call without arguments sends "{}", which needs no reader to be the empty object.
  auto payload = *payload_text == "{}" ? Result<Json, std::string>(Json::object())
                                       : base::parse_json_input(*payload_text, base::json_input_max_depth - 1);
  if (!payload) return std::nullopt;
  message.cmd = std::move(*cmd);
  message.callback = *callback;
  message.error = *error;
  message.custom_protocol_ipc_blocked = blocked;
  message.payload = std::move(*payload);
  message.invoke_key = std::move(*key);
  return message;
}

Result<Message, std::string> read_message_as_json(std::string_view text) {
  auto json = parse_json(text);
  if (!json) return make_unexpected(json.error());
  Message message;
  if (json->is_object()) {
    // Goes by field order, not by the order in the text, so a message lacking both callback and
    // payload is reported for callback. Unknown members are ignored.
    for (std::size_t i = 0; i < message_fields; ++i) {
      auto found = json->find(field_names[i]);
      // Points into the parsed JSON, from which read_field may move the payload; the rest is
      // thrown away afterwards.
      auto read = read_field(i, found == json->end() ? nullptr : &found.value(), message);
      if (!read) return make_unexpected(read.error());
    }
    return message;
  }
  if (json->is_array()) {
    // Positions carry the meaning here, so nothing may be left out: absent options have to be
    // written as null.
    if (json->size() != message_fields) {
      return make_unexpected(fmt::format("invalid length {}, expected struct Message with 6 elements", json->size()));
    }
    for (std::size_t i = 0; i < message_fields; ++i) {
      auto read = read_field(i, &(*json)[i], message);
      if (!read) return make_unexpected(read.error());
    }
    return message;
  }
  return make_unexpected(invalid_type(*json, "struct Message"));
}

Result<Message, std::string> read_message(std::string_view text) {
  if (auto message = read_transport_message(text)) return std::move(*message);
  return read_message_as_json(text);
}

}  // namespace velquor::bridge
