// Event names: letters and digits of any script, plus '-', '/', ':' and '_'.
#include <optional>

#include "base/alphanumeric.h"
#include "bridge/events.h"

namespace velquor::bridge {
namespace {

// The next code point of UTF-8 text, or nothing for a malformed sequence.
std::optional<char32_t> next_code_point(std::string_view& text) {
  const auto lead = static_cast<unsigned char>(text.front());
  // The top bits of the lead byte give the sequence length: 110xxxxx means two bytes, 1110xxxx
  // three, 11110xxx four. A stray continuation byte such as 0x80 gets 0 and is refused on the next
  // line.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || text.size() < length) return std::nullopt;
  // The shifted mask strips the length marker. For 0xC3 0xA9 the length is 2, so 0xC3 & 0x1F gives
  // 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms, surrogates and values past Unicode's end. 0xC0 0xAF would decode to
  // 0x2F, a '/', but two bytes must encode at least 0x80.
  if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  text.remove_prefix(length);
  return c;
}

bool is_ascii_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '/' || c == ':' || c == '_';
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  while (!name.empty()) {
    if (static_cast<unsigned char>(name.front()) < 0x80) {
      if (!is_ascii_name_char(name.front())) return false;
      name.remove_prefix(1);
      continue;
    }
    // The view advances only on success, and a failure returns at once, so each pass consumes
    // input or ends the loop.
    auto c = next_code_point(name);
    if (!c || !is_alphanumeric(*c)) return false;
  }
  return true;
}

Result<EventName, std::string> ArgDecoder<EventName>::decode(const Json& value) {
  auto text = ArgDecoder<std::string>::decode(value);
  if (!text) return make_unexpected(text.error());
  if (!is_valid_event_name(*text)) {
    return make_unexpected(
        std::string("Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."));
  }
  return EventName{std::move(*text)};
}

}  // namespace velquor::bridge
