#include "platform/download_name.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>

#include "base/ascii.h"
#include "base/utf8.h"

namespace velquor::platform {
namespace {

constexpr std::size_t max_name_bytes = 200;
constexpr std::string_view fallback_name = "download";

// Types that do something when opened from a file manager instead of showing a document: the
// user who saves a report expects to open it, never to run it. Compared in lower case.
constexpr std::string_view running_types[] = {
    "exe", "com", "scr", "pif", "bat", "cmd", "msi", "msp", "mst", "msix", "msixbundle", "appx",
    "appxbundle", "appinstaller", "application", "appref-ms", "cpl", "msc", "hta", "jar", "js", "jse",
    "vbs", "vbe", "wsf", "wsh", "wsc", "ps1", "psm1", "psd1", "reg", "inf", "scf", "lnk", "url", "website",
    "library-ms", "settingcontent-ms", "chm", "gadget", "desktop", "sh", "run", "appimage"};

// Windows opens these as devices whatever their extension ("nul.txt" is the null device).
constexpr std::array<std::string_view, 4> device_names{"con", "prn", "aux", "nul"};
constexpr std::array<std::string_view, 2> numbered_device_names{"com", "lpt"};

// Invisible characters that change what a name shows: controls, and the bidirectional marks
// and overrides that make "report\u202Efdp.exe" look like a PDF.
bool hidden_character(std::uint32_t point) {
  return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x200E || point == 0x200F ||
         (point >= 0x202A && point <= 0x202E) || (point >= 0x2066 && point <= 0x2069) || point == 0xFEFF;
}

bool reserved_character(std::uint32_t point) {
  return point == '<' || point == '>' || point == ':' || point == '"' || point == '|' || point == '?' || point == '*';
}

// The suggestion's characters with hidden ones dropped and reserved ones (or broken bytes) as "_".
std::string clean_characters(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    auto [point, length] = base::next_code_point(text, at);
    if (length == 0) {
      out += '_';
      ++at;
      continue;
    }
    if (!hidden_character(point)) {
      if (reserved_character(point)) {
        out += '_';
      } else {
        out.append(text.substr(at, length));
      }
    }
    at += length;
  }
  return out;
}

std::string_view trim_dots_and_spaces(std::string_view text) {
  while (!text.empty() && (text.front() == '.' || text.front() == ' ')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.remove_suffix(1);
  return text;
}

bool device_name(std::string_view name) {
  std::string stem = base::ascii_lowered(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  if (std::find(device_names.begin(), device_names.end(), stem) != device_names.end()) return true;
  for (auto prefix : numbered_device_names) {
    if (!stem.starts_with(prefix)) continue;
    std::string_view number = std::string_view(stem).substr(prefix.size());
    // COM0-9, LPT0-9, and the superscript digits ¹ ² ³ that Windows also reads as numbers.
    if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
    if (number == "\u00B9" || number == "\u00B2" || number == "\u00B3") return true;
  }
  return false;
}

// Cut to max_name_bytes on a character boundary, keeping the extension when it is short.
std::string shorten(std::string name) {
  if (name.size() <= max_name_bytes) return name;
  std::string extension;
  if (auto dot = name.rfind('.'); dot != std::string::npos && name.size() - dot <= 16) extension = name.substr(dot);
  std::size_t keep = max_name_bytes - extension.size();
  while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
  return std::string(trim_dots_and_spaces(std::string_view(name).substr(0, keep))) + extension;
}

}  // namespace

Result<std::string, std::string> safe_download_name(std::string_view suggested) {
  // Only the last component: a suggestion never chooses the folder.
  if (auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos) {
    suggested = suggested.substr(slash + 1);
  }
  std::string cleaned = clean_characters(suggested);
  std::string name = shorten(std::string(trim_dots_and_spaces(cleaned)));
  if (name.empty()) name = fallback_name;
  if (device_name(name)) name = "_" + name;
  if (auto dot = name.rfind('.'); dot != std::string::npos) {
    std::string type = base::ascii_lowered(std::string_view(name).substr(dot + 1));
    if (std::find(std::begin(running_types), std::end(running_types), type) != std::end(running_types)) {
      return make_unexpected("a ." + type + " file runs when it is opened");
    }
  }
  return name;
}

}  // namespace velquor::platform
