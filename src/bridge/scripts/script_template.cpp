/*
 * Renders a script template in one forward scan that copies plain text and swaps known placeholder
 * identifiers for their values. The prefix of a placeholder carries the kind of its value, so a
 * name supplied as raw does not fill the JSON-string placeholder of the same name.
 */
#include "bridge/scripts/script_template.h"

#include <nlohmann/json.hpp>

namespace velquor::bridge {

namespace {

constexpr std::string_view json_prefix = "__TEMPLATE_";
constexpr std::string_view raw_prefix = "__RAW_";

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Start of the next placeholder at or after `from`, or npos.
size_t next_placeholder(std::string_view script, size_t from) {
  const size_t json_at = script.find(json_prefix, from);
  const size_t raw_at = script.find(raw_prefix, from);
  // npos is the largest size_t, so the minimum is the placeholder that was found, and npos only
  // when neither prefix occurs again.
  return std::min(json_at, raw_at);
}

}  // namespace

std::string placeholder_token(std::string_view name, TemplateValue::Kind kind) {
  std::string token(kind == TemplateValue::Kind::json_string ? json_prefix : raw_prefix);
  token += name;
  token += "__";
  return token;
}

std::string json_string_text(std::string_view text) {
  // The result includes the surrounding quotes. Non-ASCII text stays as UTF-8, because the third
  // argument turns ASCII escaping off.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string render_template(std::string_view script,
                            const std::vector<std::pair<std::string, TemplateValue>>& values) {
  std::vector<std::pair<std::string, const TemplateValue*>> tokens;
  tokens.reserve(values.size());
  for (const auto& [name, value] : values) {
    // Only a pointer to the value is kept, which holds because `values` outlives the loop below.
    tokens.emplace_back(placeholder_token(name, value.kind), &value);
  }

  std::string out;
  out.reserve(script.size());
  size_t pos = 0;
  while (true) {
    const size_t start = next_placeholder(script, pos);
    if (start == std::string_view::npos) {
      break;
    }
    // A placeholder is a whole identifier: "__RAW_a__" must not match inside "__RAW_a__b".
    size_t end = start;
    while (end < script.size() && is_identifier_char(script[end])) {
      ++end;
    }
    const std::string_view word = script.substr(start, end - start);
    const TemplateValue* value = nullptr;
    // The first match wins, so of two values with the same name and kind the later one is ignored.
    for (const auto& [token, candidate] : tokens) {
      if (token == word) {
        value = candidate;
        break;
      }
    }
    out.append(script.substr(pos, start - pos));
    if (value == nullptr) {
      out.append(word);
    } else if (value->kind == TemplateValue::Kind::json_string) {
      out.append(json_string_text(value->text));
    } else {
      out.append(value->text);
    }
    // The word is at least as long as its prefix, so pos moves forward on each turn and the loop
    // ends.
    pos = end;
  }
  out.append(script.substr(pos));
  return out;
}

}  // namespace velquor::bridge
