#include "fuzz_json.h"

namespace velquor::fuzz {

// Nesting stays within what the program's own reader accepts; deeper text is refused there.
constexpr int max_depth = 128;

namespace {

bool shallow(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    else if (c == '[' || c == '{') { if (++depth > max_depth) return false; }
    else if (c == ']' || c == '}') --depth;
  }
  return true;
}

}  // namespace

std::optional<Json> outside_json(std::string_view text) {
  if (!shallow(text)) return std::nullopt;
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace velquor::fuzz
