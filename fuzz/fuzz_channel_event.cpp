// Channel ids and event names: any text is read as a callback id, a channel argument, an event
// name and an event target, each agreeing with a plain reading of its rules.
#include <optional>
#include <string>

#include "base/percent.h"
#include "bridge/channel.h"
#include "bridge/events.h"
#include "fuzz_input.h"
#include "fuzz_json.h"

using namespace velquor;

namespace {

// A decimal unsigned 32-bit number, one optional leading "+".
std::optional<std::uint32_t> reference_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  if (text.size() > 10 || (text.size() == 10 && text > "4294967295")) return std::nullopt;
  return static_cast<std::uint32_t>(std::stoull(std::string(text)));
}

// ASCII is allowed only as letters, digits and the four marks; other characters are the table's.
bool ascii_allowed(std::string_view name) {
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) continue;
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);

  FUZZ_CHECK(bridge::parse_u32_decimal(text) == reference_u32(text));
  auto channel = bridge::ArgDecoder<bridge::ChannelRef>::decode(Json(std::string(bridge::channel_prefix) + std::string(text)));
  const auto expected_id = reference_u32(text);
  FUZZ_CHECK(channel.has_value() == expected_id.has_value());
  if (channel) FUZZ_CHECK(channel->id == *expected_id);
  if (!text.starts_with(bridge::channel_prefix)) {
    FUZZ_CHECK(!bridge::ArgDecoder<bridge::ChannelRef>::decode(Json(std::string(text))));
  }

  const bool valid_name = bridge::is_valid_event_name(text);
  if (valid_name) FUZZ_CHECK(base::is_valid_utf8(text) && ascii_allowed(text));
  if (base::is_valid_utf8(text)) {
    auto name = bridge::ArgDecoder<bridge::EventName>::decode(Json(std::string(text)));
    FUZZ_CHECK(name.has_value() == valid_name);
    if (name) FUZZ_CHECK(name->value == text);
  }

  if (auto json = fuzz::outside_json(text)) {
    if (auto target = bridge::ArgDecoder<bridge::EventTarget>::decode(*json)) {
      (void)bridge::listener_matches(*target, bridge::EventTarget::any());
      (void)bridge::listener_matches(bridge::EventTarget::window("main"), *target);
      (void)target->to_json().dump();
    }
  }
  return 0;
}
