/*
 * Gives the bridge its JSON parser and the wording for values of the wrong type. Arrays and
 * objects are named by kind alone and strings are shortened first, so a huge value still gives a
 * short error.
 */
#include "bridge/json_reader.h"

#include <fmt/format.h>

#include "base/json_input.h"

namespace velquor::bridge {

Result<Json, std::string> parse_json(std::string_view text) { return base::parse_json_input(text); }

std::string shown_text(std::string_view text) {
  constexpr std::size_t longest = 256;
  if (text.size() <= longest) return std::string(text);
  // Steps back over UTF-8 continuation bytes: if a three-byte character starts at 254, text[256]
  // is its last byte, so the cut moves to 254 and drops the character whole.
  std::size_t cut = longest;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
  return std::string(text.substr(0, cut)) + "…";
}

std::string describe_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_unsigned:
    case Json::value_t::number_integer: return fmt::format("integer `{}`", value.dump());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    case Json::value_t::string:
      // Dumping adds the quotes and escapes; invalid UTF-8 is replaced instead of throwing.
      return "string " + Json(shown_text(value.get_ref<const std::string&>()))
                             .dump(-1, ' ', false, Json::error_handler_t::replace);
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "byte array";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_value(value), expected);
}

}  // namespace velquor::bridge
