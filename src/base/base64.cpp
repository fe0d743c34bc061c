/*
 * Turns bytes into base64 text and back, accepting only the one canonical spelling of each byte
 * string. Decoding first scans the whole text for foreign bytes and finds where the data symbols
 * end, then checks symbol count and padding, and only then gathers bits, so its loop can take each
 * symbol as valid. No state outlives a call.
 */
#include "base/base64.h"

#include <fmt/format.h>

namespace velquor::base {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int symbol_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Symbols come first: a foreign byte, or a "=" with data after it, is reported where it stands.
Result<std::size_t, std::string> count_data_symbols(std::string_view text) {
  std::size_t data = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '=') {
      if (data == text.size()) data = i;
      continue;
    }
    // After a "=" the next other byte, valid symbol or not, is blamed on that first "=": "QQ=A"
    // reports symbol 61 at offset 2.
    if (symbol_value(c) < 0 || data != text.size()) {
      const std::size_t at = data != text.size() ? data : i;
      return make_unexpected(
          fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned char>(text[at]), at));
    }
  }
  return data;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes form one 24-bit number, read back as four 6-bit symbols: "Man" gives "TWFu".
    const std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16 |
                            static_cast<unsigned char>(bytes[i + 1]) << 8 |
                            static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing low bytes count as zero, which is what the decoder demands of leftover bits: "M"
    // gives "TQ==", "Ma" gives "TWE=".
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += rest == 2 ? alphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

Result<std::string, std::string> base64_decode(std::string_view text) {
  auto data = count_data_symbols(text);
  if (!data) return make_unexpected(data.error());
  const std::size_t symbols = *data;
  // One symbol carries 6 bits, too few for a byte: no padding can make that valid.
  if (symbols % 4 == 1)
    return make_unexpected(fmt::format("Invalid input length: {}", text.size()));
  const std::size_t padding = text.size() - symbols;
  // A remainder of 2 needs two "=", a remainder of 3 needs one. Unpadded text is refused.
  const std::size_t wanted = symbols % 4 == 0 ? 0 : 4 - symbols % 4;
  if (padding != wanted) return make_unexpected(std::string("Invalid padding"));

  std::string out;
  out.reserve(symbols / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < symbols; ++i) {
    // Used bits are never cleared; they shift out of the unsigned accumulator. At most 12 bits are
    // pending here, so one byte per symbol is enough.
    acc =
        (acc << 6) | static_cast<std::uint32_t>(symbol_value(static_cast<unsigned char>(text[i])));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  // Bits left over in the last symbol must be zero, or two texts would decode to the same bytes.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    // "TR==" ends up here: its last four bits are 0001, while the canonical text for that byte is
    // "TQ==".
    const std::size_t last = symbols - 1;
    return make_unexpected(fmt::format("Invalid last symbol {}, offset {}.",
                                       static_cast<unsigned char>(text[last]), last));
  }
  return out;
}

}  // namespace velquor::base
