/*
 * Parses a media type in one pass from left to right: the type up to "/", the subtype up to ";",
 * then one parameter after another. The collecting helpers take the cursor pos by reference and
 * move it forward. A bad type or subtype fails the whole parse, while a bad parameter is merely
 * dropped.
 */
#include "base/media_type.h"

#include <algorithm>
#include <cstring>

#include "base/ascii.h"

namespace velquor::base {
namespace {

bool is_http_whitespace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool is_token_char(char c) {
  const auto b = static_cast<unsigned char>(c);
  if ((b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z')) return true;
  return b != 0 && std::strchr("!#$%&'*+-.^_`|~", b) != nullptr;
}

bool is_token(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), is_token_char);
}

// Tab, U+0020..U+007E and U+0080..U+00FF (two-byte UTF-8 sequences led by C2 or C3).
bool is_quoted_string_text(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == '\t' || (b >= 0x20 && b <= 0x7E)) continue;
    // The bytes C3 A9 pass as one character; a bare E9, or a lead byte that ends the text, is
    // refused.
    if ((b == 0xC2 || b == 0xC3) && i + 1 < s.size() &&
        (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
      ++i;
      continue;
    }
    return false;
  }
  return true;
}

std::string_view trim_trailing_whitespace(std::string_view s) {
  while (!s.empty() && is_http_whitespace(s.back())) s.remove_suffix(1);
  return s;
}

// Leaves pos on the stop character, or at the end of text if there is none, so the caller must
// step over it.
std::string_view collect_until(std::string_view text, std::size_t& pos, std::string_view stops) {
  const std::size_t start = pos;
  while (pos < text.size() && stops.find(text[pos]) == std::string_view::npos) ++pos;
  return text.substr(start, pos - start);
}

// The quoted-string value starting at the opening quote at `pos`, with escapes resolved.
std::string collect_quoted_string(std::string_view text, std::size_t& pos) {
  std::string value;
  ++pos;
  while (true) {
    value += collect_until(text, pos, "\"\\");
    if (pos >= text.size()) break;
    const char quote_or_backslash = text[pos++];
    if (quote_or_backslash == '\\') {
      // A backslash that ends the text stands for itself. A missing closing quote is no error
      // either: the value then runs to the end.
      if (pos >= text.size()) {
        value += '\\';
        break;
      }
      value += text[pos++];
    } else {
      break;
    }
  }
  return value;
}

}  // namespace

std::optional<MediaType> parse_media_type(std::string_view text) {
  while (!text.empty() && is_http_whitespace(text.front())) text.remove_prefix(1);
  text = trim_trailing_whitespace(text);
  std::size_t pos = 0;
  const std::string_view type = collect_until(text, pos, "/");
  if (!is_token(type) || pos >= text.size()) return std::nullopt;
  ++pos;
  const std::string_view subtype = trim_trailing_whitespace(collect_until(text, pos, ";"));
  if (!is_token(subtype)) return std::nullopt;

  MediaType result{ascii_lowered(type), ascii_lowered(subtype), {}};
  while (pos < text.size()) {
    // pos is on a ";" at the start of each pass, whichever branch ended the previous one.
    ++pos;
    while (pos < text.size() && is_http_whitespace(text[pos])) ++pos;
    const std::string name = ascii_lowered(collect_until(text, pos, ";="));
    if (pos < text.size()) {
      if (text[pos] == ';') continue;
      ++pos;
    }
    if (pos >= text.size()) break;
    std::string value;
    if (text[pos] == '"') {
      value = collect_quoted_string(text, pos);
      // Text between the closing quote and the next ";" is discarded.
      collect_until(text, pos, ";");
    } else {
      value = std::string(trim_trailing_whitespace(collect_until(text, pos, ";")));
      // An empty unquoted value drops the parameter, whereas a quoted "" is kept.
      if (value.empty()) continue;
    }
    // The first of several equal names wins: "a/b; x=1; X=2" keeps x=1.
    const bool seen = std::any_of(result.parameters.begin(), result.parameters.end(),
                                  [&](const auto& p) { return p.first == name; });
    if (is_token(name) && is_quoted_string_text(value) && !seen) {
      result.parameters.emplace_back(name, std::move(value));
    }
  }
  return result;
}

}  // namespace velquor::base
