/*
 * Encodes the bytes of a chosen set and decodes %XX sequences. The set tests build on one another,
 * from query through path and userinfo to component and the form set, so a byte added to one
 * enters all that follow. Work is done on single bytes: a two-byte character such as C3 A9 becomes
 * "%C3%A9".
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
  return in_path_set(b) || b == '/' || b == ':' || b == ';' || b == '=' || b == '@' ||
         (b >= '[' && b <= '^') || b == '|';
}

// The range '$' to '&' takes in '%', which the smaller sets leave alone: "%20" stays as it is
// under path but becomes "%2520" under component.
bool in_component_set(unsigned char b) {
  return in_userinfo_set(b) || (b >= '$' && b <= '&') || b == '+' || b == ',';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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
      // A space is written as "%20" for this set too, not as "+".
      return in_component_set(byte) || byte == '!' || (byte >= '\'' && byte <= ')') || byte == '~';
  }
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

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" without two hex digits after it is copied alone and the scan goes on at the next
    // character, so "%%41" gives "%A".
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      // Decoded output is not scanned again: "%2541" gives "%41".
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string percent_decode_lossy(std::string_view text) {
  std::string decoded = percent_decode(text);
  // Most addresses decode to ASCII, which is valid UTF-8 as it stands: no second copy for them.
  for (const char c : decoded) {
    // Decoded bytes from 0x80 up need not form valid UTF-8, so one of them sends the whole string
    // through utf8_lossy.
    if (static_cast<unsigned char>(c) >= 0x80) return utf8_lossy(decoded);
  }
  return decoded;
}

}  // namespace velquor::base
