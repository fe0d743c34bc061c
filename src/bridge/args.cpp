/*
 * Turns the JSON body of a page's call into typed C++ values, or into the text that tells the page
 * what was wrong. Args::member finds the value under a key, the ArgDecoder for the wanted type
 * converts it or returns a bare reason, and Args::invalid wraps that reason with the key and
 * command name. The decoders know nothing of keys, which lets decode_sequence reuse them for
 * elements.
 */
#include "bridge/args.h"

#include <limits>
#include <type_traits>

#include <fmt/format.h>

#include "bridge/json_reader.h"

namespace velquor::bridge {
namespace {

template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::uint8_t>) return "u8";
  if constexpr (std::is_same_v<T, std::uint16_t>) return "u16";
  if constexpr (std::is_same_v<T, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<T, std::uint64_t>) return "u64";
  if constexpr (std::is_same_v<T, std::int8_t>) return "i8";
  if constexpr (std::is_same_v<T, std::int16_t>) return "i16";
  if constexpr (std::is_same_v<T, std::int32_t>) return "i32";
  if constexpr (std::is_same_v<T, std::int64_t>) return "i64";
}

// A JSON integer within T's range; a number out of range is an invalid value, anything else an
// invalid type (floats included: they are not silently truncated).
template <class T>
Result<T, std::string> decode_integer(const Json& value) {
  constexpr auto name = integer_name<T>();
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    // For u8, 255 passes, while 300 fails the test and falls through to the "invalid value" error
    // at the end.
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n);
  } else if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    // The n < 0 test must come before the unsigned comparison: cast to 64 unsigned bits, -1 would
    // become the largest value and fail for signed types. For unsigned types the minimum is 0, so
    // -1 is already refused by the first condition.
    if (n >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
        (n < 0 || static_cast<std::uint64_t>(n) <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()))) {
      return static_cast<T>(n);
    }
  } else {
    return make_unexpected(invalid_type(value, name));
  }
  return make_unexpected(fmt::format("invalid value: {}, expected {}", describe_value(value), name));
}

// The first element that fails ends the decoding, and its reason is returned without its position
// in the array.
template <class T>
Result<std::vector<T>, std::string> decode_sequence(const Json& value) {
  if (!value.is_array()) return make_unexpected(invalid_type(value, "a sequence"));
  std::vector<T> out;
  out.reserve(value.size());
  for (const auto& item : value) {
    auto decoded = ArgDecoder<T>::decode(item);
    if (!decoded) return make_unexpected(decoded.error());
    out.push_back(std::move(*decoded));
  }
  return out;
}

}  // namespace

Result<bool, std::string> ArgDecoder<bool>::decode(const Json& value) {
  if (!value.is_boolean()) return make_unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

#define VELQUOR_INTEGER_DECODER(T) \
  Result<T, std::string> ArgDecoder<T>::decode(const Json& value) { return decode_integer<T>(value); }
VELQUOR_INTEGER_DECODER(std::uint8_t)
VELQUOR_INTEGER_DECODER(std::uint16_t)
VELQUOR_INTEGER_DECODER(std::uint32_t)
VELQUOR_INTEGER_DECODER(std::uint64_t)
VELQUOR_INTEGER_DECODER(std::int8_t)
VELQUOR_INTEGER_DECODER(std::int16_t)
VELQUOR_INTEGER_DECODER(std::int32_t)
VELQUOR_INTEGER_DECODER(std::int64_t)
#undef VELQUOR_INTEGER_DECODER

Result<double, std::string> ArgDecoder<double>::decode(const Json& value) {
  // Integers are accepted too, so 3 decodes to 3.0; those beyond 2^53 may be rounded.
  if (!value.is_number()) return make_unexpected(invalid_type(value, "f64"));
  return value.get<double>();
}

Result<std::string, std::string> ArgDecoder<std::string>::decode(const Json& value) {
  if (!value.is_string()) return make_unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

// Nothing is refused, so a required Json argument may be null, while Args::optional turns null
// into nothing before it gets here.
Result<Json, std::string> ArgDecoder<Json>::decode(const Json& value) { return value; }

Result<std::vector<std::string>, std::string> ArgDecoder<std::vector<std::string>>::decode(const Json& value) {
  return decode_sequence<std::string>(value);
}

Result<std::vector<std::uint8_t>, std::string> ArgDecoder<std::vector<std::uint8_t>>::decode(
    const Json& value) {
  return decode_sequence<std::uint8_t>(value);
}

// The array form keeps the order of its pairs and any repeated names. One bad entry fails the
// whole list, and an empty object or array gives an empty list.
Result<runtime::HeaderList, std::string> ArgDecoder<runtime::HeaderList>::decode(const Json& value) {
  runtime::HeaderList out;
  if (value.is_object()) {
    for (const auto& [name, item] : value.items()) {
      if (!item.is_string()) return make_unexpected(invalid_type(item, "a string"));
      out.emplace_back(name, item.get<std::string>());
    }
    return out;
  }
  if (!value.is_array()) return make_unexpected(invalid_type(value, "a map"));
  for (const auto& pair : value) {
    if (!pair.is_array() || pair.size() != 2) {
      return make_unexpected(invalid_type(pair, "a tuple of size 2"));
    }
    for (const auto& part : pair) {
      if (!part.is_string()) return make_unexpected(invalid_type(part, "a string"));
    }
    out.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
  }
  return out;
}

// The invocation is held by reference, so it must outlive this object; the command name is owned.
Args::Args(const runtime::Invocation& invocation, std::string command)
    : invocation_(invocation), command_(std::move(command)) {}

std::string Args::invalid(std::string_view key, std::string_view reason) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, reason);
}

// A bytes payload is an error even for an optional argument, since this test comes before required
// is looked at. The pointer returned leads into the invocation's body and is valid just as long as
// that value stays in place.
Result<const Json*, std::string> Args::member(std::string_view key, bool required) const {
  if (key.empty() && required) {
    return make_unexpected(invalid(
        key, fmt::format("command {} has an argument with no name with a non-optional value", command_)));
  }
  const auto* body = std::get_if<Json>(&invocation_.body);
  if (!body) {
    return make_unexpected(invalid(
        key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                         command_, key)));
  }
  // Only an object has members: an array or a scalar body supplies no argument.
  if (body->is_object()) {
    // Bound by reference to the stored members, because the address of value is returned and a
    // copy would be gone by then.
    for (const auto& [name, value] : body->get_ref<const Json::object_t&>()) {
      if (name == key) return &value;
    }
  }
  if (required) {
    return make_unexpected(invalid(key, fmt::format("command {} missing required key {}", command_, key)));
  }
  // This is a success holding null, which optional() tests for. required() dereferences without a
  // test, relying on the error return above.
  return nullptr;
}

}  // namespace velquor::bridge
