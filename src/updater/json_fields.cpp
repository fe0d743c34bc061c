/*
 * Reads booleans, strings and string lists from JSON values without converting between types, and
 * words the errors. Each reader checks the type first and returns either the value or a text that
 * names what was found and what was expected.
 */
#include "updater/json_fields.h"

#include <fmt/format.h>

namespace velquor::updater {
namespace {

std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
    // Signed and unsigned numbers are stored as different types but share one wording, so -3 and 5
    // both read as "integer".
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", value.get<double>());
    // dump keeps the quotes and escapes, so the message shows the string as it would stand in
    // JSON.
    case Json::value_t::string: return "string " + value.dump();
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

}  // namespace

std::string invalid_type_text(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

std::string missing_field_text(std::string_view field) { return fmt::format("missing field `{}`", field); }

std::string duplicate_field_text(std::string_view field) {
  return fmt::format("duplicate field `{}`", field);
}

// Strict: the number 1 and the string "true" are errors, not true.
Result<bool, std::string> read_bool(const Json& value) {
  if (!value.is_boolean()) return make_unexpected(invalid_type_text(value, "a boolean"));
  return value.get<bool>();
}

Result<std::string, std::string> read_string(const Json& value) {
  if (!value.is_string()) return make_unexpected(invalid_type_text(value, "a string"));
  return value.get<std::string>();
}

Result<std::vector<std::string>, std::string> read_string_list(const Json& value) {
  if (!value.is_array()) return make_unexpected(invalid_type_text(value, "a sequence"));
  std::vector<std::string> items;
  for (const auto& item : value) {
    auto text = read_string(item);
    // One wrong item fails the whole list, and the text describes that item: ["a", 5] gives
    // "invalid type: integer `5`, expected a string". An empty array gives an empty list.
    if (!text) return make_unexpected(text.error());
    items.push_back(std::move(*text));
  }
  return items;
}

}  // namespace velquor::updater
