#include "platform/accelerator.h"

#include <utility>
#include <vector>

#include "base/ascii.h"

namespace velquor::platform {
namespace {


// Names that are written several ways, in the one spelling the backends map.
constexpr std::pair<const char*, const char*> key_names[] = {
    {"plus", "Plus"},         {"space", "Space"},       {"enter", "Enter"},     {"return", "Enter"},
    {"esc", "Escape"},        {"escape", "Escape"},     {"backspace", "Backspace"}, {"delete", "Delete"},
    {"tab", "Tab"},           {"pageup", "PageUp"},     {"pagedown", "PageDown"},
};

}  // namespace

std::optional<Accelerator> parse_accelerator(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t plus = text.find('+', start);
    parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
    if (plus == std::string_view::npos) break;
    start = plus + 1;
  }
  // "Plus" may also be written as a trailing "+" ("Ctrl++").
  if (text.size() >= 2 && text.ends_with("++")) {
    parts.pop_back();
    parts.back() = "plus";
  }
  if (parts.back().empty()) return std::nullopt;
  Accelerator accelerator;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string name = base::ascii_lowered(parts[i]);
    if (name == "cmdorctrl" || name == "commandorcontrol" || name == "ctrl" || name == "control") {
      accelerator.control = true;
    } else if (name == "shift") {
      accelerator.shift = true;
    } else if (name == "alt" || name == "option") {
      accelerator.alt = true;
    } else if (name == "super" || name == "cmd" || name == "command" || name == "meta") {
      accelerator.super = true;
    } else {
      return std::nullopt;
    }
  }
  const std::string_view key = parts.back();
  if (key.size() == 1) {
    accelerator.key = base::ascii_lowered(key);
    return accelerator;
  }
  accelerator.key = std::string(key);
  const std::string name = base::ascii_lowered(key);
  for (const auto& [written, canonical] : key_names) {
    if (name == written) accelerator.key = canonical;
  }
  return accelerator;
}

std::string accelerator_text(const Accelerator& accelerator) {
  std::string text;
  if (accelerator.control) text += "Ctrl+";
  if (accelerator.shift) text += "Shift+";
  if (accelerator.alt) text += "Alt+";
  if (accelerator.super) text += "Win+";
  // Single characters are stored in lower case and shown in upper case, so control, shift and "s"
  // give "Ctrl+Shift+S"; longer names are shown as stored.
  if (accelerator.key.size() == 1) {
    text += static_cast<char>(std::toupper(static_cast<unsigned char>(accelerator.key[0])));
  } else {
    text += accelerator.key;
  }
  return text;
}

}  // namespace velquor::platform
