#include "base/utf8.h"

namespace velquor::base {
namespace {

// Length of the valid UTF-8 sequence at the start of bytes, or 0 when the first bytes form no
// valid sequence. `consumed` gets the maximal subpart to replace by one U+FFFD.
std::size_t utf8_sequence(std::string_view bytes, std::size_t& consumed) {
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  consumed = 1;
  if (b0 < 0x80) return 1;
  std::size_t needed = 0;
  unsigned char lower = 0x80, upper = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    needed = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    needed = 2;
    if (b0 == 0xE0) lower = 0xA0;
    if (b0 == 0xED) upper = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    needed = 3;
    if (b0 == 0xF0) lower = 0x90;
    if (b0 == 0xF4) upper = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i <= needed; ++i) {
    if (i >= bytes.size()) return 0;
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < lower || b > upper) return 0;
    lower = 0x80;
    upper = 0xBF;
    consumed = i + 1;
  }
  return needed + 1;
}

}  // namespace

CodePoint next_code_point(std::string_view text, std::size_t at) {
  std::size_t consumed = 0;
  const std::string_view rest = text.substr(at);
  const std::size_t length = utf8_sequence(rest, consumed);
  if (length == 0) return {};
  const auto lead = static_cast<unsigned char>(rest[0]);
  char32_t point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) point = (point << 6) | (static_cast<unsigned char>(rest[i]) & 0x3F);
  return {point, length};
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    std::size_t consumed = 0;
    const std::size_t valid = utf8_sequence(bytes, consumed);
    if (valid > 0) {
      out.append(bytes.substr(0, valid));
    } else {
      out += "\xEF\xBF\xBD";
    }
    bytes.remove_prefix(valid > 0 ? valid : consumed);
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    std::size_t consumed = 0;
    const std::size_t valid = utf8_sequence(bytes, consumed);
    if (valid == 0) return false;
    bytes.remove_prefix(valid);
  }
  return true;
}

}  // namespace velquor::base
