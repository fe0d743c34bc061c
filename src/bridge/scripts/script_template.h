#pragma once
// Fills the placeholders of the page scripts by plain token replacement.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquor::bridge {

// One placeholder value: a text written as a JSON string, or JavaScript inserted unchanged.
struct TemplateValue {
  enum class Kind { json_string, raw };
  Kind kind;
  std::string text;

  static TemplateValue json_string(std::string text) { return {Kind::json_string, std::move(text)}; }
  static TemplateValue raw(std::string text) { return {Kind::raw, std::move(text)}; }
};

// The placeholder a value fills: "__TEMPLATE_<name>__" for a JSON string, "__RAW_<name>__" for raw.
std::string placeholder_token(std::string_view name, TemplateValue::Kind kind);

// JSON text of `text` as a string (invalid UTF-8 becomes U+FFFD).
std::string json_string_text(std::string_view text);

// Replaces every placeholder named in `values` (bare names, e.g. "os_name") in one pass over
// `script`: inserted values are never scanned again; unknown placeholders stay as they are.
std::string render_template(std::string_view script,
                            const std::vector<std::pair<std::string, TemplateValue>>& values);

}  // namespace velquor::bridge
