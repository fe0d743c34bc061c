#pragma once
// Reading a command's named arguments from the request body. Every failure comes back as the
// page's text: "invalid args `{key}` for command `{command}`: {reason}".
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "runtime/invoke.h"

namespace velquor::runtime {
class AppHandle;
}

namespace velquor::bridge {

class Channel;

// One argument decoder per type: from the member's JSON value to T, or the reader's description
// of the mismatch ("invalid type: string \"a\", expected u32"). Specialised for bool, the integer
// types, double, std::string, Json, std::vector<std::string>, std::vector<std::uint8_t>,
// std::vector<std::pair<std::string,std::string>> (header lists) and the bridge's own argument
// types (channels, event names, event targets).
template <class T>
struct ArgDecoder;

#define VELQUOR_ARG_DECODER(T)                          \
  template <>                                           \
  struct ArgDecoder<T> {                                \
    static Result<T, std::string> decode(const Json&);  \
  };
VELQUOR_ARG_DECODER(bool)
VELQUOR_ARG_DECODER(std::uint8_t)
VELQUOR_ARG_DECODER(std::uint16_t)
VELQUOR_ARG_DECODER(std::uint32_t)
VELQUOR_ARG_DECODER(std::uint64_t)
VELQUOR_ARG_DECODER(std::int8_t)
VELQUOR_ARG_DECODER(std::int16_t)
VELQUOR_ARG_DECODER(std::int32_t)
VELQUOR_ARG_DECODER(std::int64_t)
VELQUOR_ARG_DECODER(double)
VELQUOR_ARG_DECODER(std::string)
VELQUOR_ARG_DECODER(Json)
VELQUOR_ARG_DECODER(std::vector<std::string>)
VELQUOR_ARG_DECODER(std::vector<std::uint8_t>)
// A header list: an object of string values, or an array of [name, value] pairs.
VELQUOR_ARG_DECODER(runtime::HeaderList)
#undef VELQUOR_ARG_DECODER

class Args {
 public:
  // command: the command name without its module prefix, as the error texts show it.
  Args(const runtime::Invocation& invocation, std::string command);

  // A required argument: a missing member is "command {} missing required key {}"; a raw body is
  // "command {} expected a value for key {} but the IPC call used a bytes payload".
  template <class T>
  Result<T, std::string> required(std::string_view key) const {
    auto value = member(key, true);
    if (!value) return make_unexpected(value.error());
    return decode<T>(key, **value);
  }

  // An optional argument: absent and null both give nothing.
  template <class T>
  Result<std::optional<T>, std::string> optional(std::string_view key) const {
    auto value = member(key, false);
    if (!value) return make_unexpected(value.error());
    if (!*value || (*value)->is_null()) return std::optional<T>{};
    auto decoded = decode<T>(key, **value);
    if (!decoded) return make_unexpected(decoded.error());
    return std::optional<T>(std::move(*decoded));
  }

  // A required channel argument ("__CHANNEL__:" + callback id), bound to the calling web view.
  Result<std::shared_ptr<Channel>, std::string> channel(std::string_view key,
                                                        const runtime::AppHandle& app) const;

  const std::string& command() const { return command_; }
  // The full "invalid args" text for key with reason.
  std::string invalid(std::string_view key, std::string_view reason) const;

 private:
  // The member under key: nothing when absent (an error when required), or a raw-body error.
  Result<const Json*, std::string> member(std::string_view key, bool required) const;

  template <class T>
  Result<T, std::string> decode(std::string_view key, const Json& value) const {
    auto decoded = ArgDecoder<T>::decode(value);
    if (!decoded) return make_unexpected(invalid(key, decoded.error()));
    return decoded;
  }

  const runtime::Invocation& invocation_;
  std::string command_;
};

// The decoded argument, or nothing after rejecting the call with the argument's error text.
template <class T>
std::optional<T> take(const runtime::Invocation& invocation, Result<T, std::string> decoded) {
  if (!decoded) {
    invocation.resolver.reject_text(decoded.error());
    return std::nullopt;
  }
  return std::optional<T>(std::move(*decoded));
}

}  // namespace velquor::bridge
