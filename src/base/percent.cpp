/*
 * Percent-encodes bytes by a chosen set, decodes them again, and checks or repairs UTF-8. Most
 * sets are built on one another, from query through path and userinfo to component, so a byte
 * added to an inner set joins all those around it. The UTF-8 functions share one sequence reader
 * and differ in what they do when it finds an invalid sequence.
 */
#include "base/percent.h"

#include <array>

namespace velquor::base {
namespace {

bool in_query_set(unsigned char b) {
  return b < 0x20 || b > 0x7E || b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
}

bool in_path_set(unsigned char b) {
  return in_query_set(b) || b == '?' || b == '`' || b == '{' || b == '}';
}

bool in_userinfo_set(unsigned char b) {
  // The range from "[" to "^" also takes in the backslash and "]".
  return in_path_set(b) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' ||
         (b >= '[' && b <= '^') || b == '|';
}

bool in_component_set(unsigned char b) {
  // The range from "$" to "&" includes "%", so the component and form sets escape an existing "%".
  // The other sets leave it alone, and "%41" passes through them unchanged.
  return in_userinfo_set(b) || (b >= '$' && b <= '&') || b == '+' || b == ',';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Length of the valid UTF-8 sequence at the start of bytes, or 0 when the first bytes form no
// valid sequence. `consumed` gets the maximal subpart to replace by one U+FFFD.
std::size_t utf8_sequence(std::string_view bytes, std::size_t& consumed) {
  // Reads the first byte unconditionally: callers must not pass an empty view.
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  consumed = 1;
  if (b0 < 0x80) return 1;
  std::size_t needed = 0;
  unsigned char lower = 0x80, upper = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    needed = 1;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    needed = 2;
    // The second byte has a narrower range after some lead bytes: the raised lower bounds (E0, F0)
    // refuse overlong forms, the reduced upper ones refuse surrogates (ED) and values above
    // U+10FFFF (F4).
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
    // The narrowed range holds for the second byte only.
    lower = 0x80;
    upper = 0xBF;
    // Grows only past accepted bytes. E2 82 41 fails at 41 with 2 consumed, so it becomes one
    // U+FFFD and the "A" survives.
    consumed = i + 1;
  }
  return needed + 1;
}

}  // namespace

bool in_encode_set(unsigned char byte, PercentEncodeSet set) {
  switch (set) {
    case PercentEncodeSet::c0_control:
      return byte < 0x20 || byte > 0x7E;
    case PercentEncodeSet::fragment:
      return byte < 0x20 || byte > 0x7E || byte == ' ' || byte == '"' || byte == '<' ||
             byte == '>' || byte == '`';
    case PercentEncodeSet::query:
      return in_query_set(byte);
    case PercentEncodeSet::special_query:
      return in_query_set(byte) || byte == '\'';
    case PercentEncodeSet::path:
      return in_path_set(byte);
    case PercentEncodeSet::userinfo:
      return in_userinfo_set(byte);
    case PercentEncodeSet::component:
      return in_component_set(byte);
    case PercentEncodeSet::form_urlencoded:
      return in_component_set(byte) || byte == '!' || (byte >= '\'' && byte <= ')') || byte == '~';
  }
  // Reached only by a value that names no enumerator; such a byte gets encoded.
  return true;
}

std::string percent_encode(std::string_view bytes, PercentEncodeSet set) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (in_encode_set(b, set)) {
      out += '%';
      out += digits[b >> 4];
      out += digits[b & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// One pass only: "%2541" becomes "%41" and is not decoded again. "+" stays "+", and the resulting
// bytes need not be valid UTF-8.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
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
    // consumed is at least 1, so each round shortens the view and the loop ends.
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

std::string percent_decode_lossy(std::string_view text) { return utf8_lossy(percent_decode(text)); }

}  // namespace velquor::base
