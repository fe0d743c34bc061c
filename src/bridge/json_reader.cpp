#include "bridge/json_reader.h"

#include <fmt/format.h>

#include "base/json_input.h"

namespace velquor::bridge {

Result<Json, std::string> parse_json(std::string_view text) { return base::parse_json_input(text); }

std::string describe_value(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_unsigned:
    case Json::value_t::number_integer: return fmt::format("integer `{}`", value.dump());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", value.dump());
    case Json::value_t::string: {
      // The value is the page's: an error text quotes the start of a long one, not all of it.
      constexpr std::size_t longest = 256;
      const auto& text = value.get_ref<const std::string&>();
      if (text.size() <= longest) return "string " + value.dump(-1, ' ', false, Json::error_handler_t::replace);
      return "string " + Json(text.substr(0, longest)).dump(-1, ' ', false, Json::error_handler_t::replace) + "…";
    }
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "byte array";
  }
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_value(value), expected);
}

}  // namespace velquor::bridge
