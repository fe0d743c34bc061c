// Argument decoding: every member of any JSON body is decoded as each argument type the bridge
// reads, giving a value or the page's "invalid args" text, without fault.
#include "bridge/args.h"
#include "bridge/channel.h"
#include "bridge/events.h"
#include "fuzz_input.h"
#include "fuzz_json.h"

using namespace velquor;

namespace {

template <class T>
void decode_as(const bridge::Args& args, std::string_view key) {
  auto required = args.template required<T>(key);
  if (!required) FUZZ_CHECK(!required.error().empty());
  auto optional = args.template optional<T>(key);
  if (key.empty()) {
    // A member without a name may be read only as optional: required, it is always an error.
    FUZZ_CHECK(!required.has_value());
    return;
  }
  // Both read the same member: a value decodes the same way either way.
  FUZZ_CHECK(required.has_value() == (optional.has_value() && optional->has_value()) ||
             !optional.has_value() || !optional->has_value());
}

void decode_member(const bridge::Args& args, std::string_view key) {
  decode_as<bool>(args, key);
  decode_as<std::uint8_t>(args, key);
  decode_as<std::uint16_t>(args, key);
  decode_as<std::uint32_t>(args, key);
  decode_as<std::uint64_t>(args, key);
  decode_as<std::int8_t>(args, key);
  decode_as<std::int16_t>(args, key);
  decode_as<std::int32_t>(args, key);
  decode_as<std::int64_t>(args, key);
  decode_as<double>(args, key);
  decode_as<std::string>(args, key);
  decode_as<Json>(args, key);
  decode_as<std::vector<std::string>>(args, key);
  decode_as<std::vector<std::uint8_t>>(args, key);
  decode_as<runtime::HeaderList>(args, key);
  decode_as<bridge::ChannelRef>(args, key);
  decode_as<bridge::EventName>(args, key);
  decode_as<bridge::EventTarget>(args, key);
}

}  // namespace

// Input: a JSON body; a body that is not JSON is read as raw bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  runtime::Invocation invocation;
  invocation.webview = {"main", "main"};
  invocation.command = "fuzz";
  if (auto body = fuzz::outside_json(text)) {
    invocation.body = std::move(*body);
  } else {
    invocation.body = runtime::RawBytes{std::string(text)};
  }
  const bridge::Args args(invocation, "fuzz");
  if (const auto* json = std::get_if<Json>(&invocation.body); json && json->is_object()) {
    for (const auto& [key, value] : json->items()) decode_member(args, key);
  }
  decode_member(args, "absent");
  return 0;
}
