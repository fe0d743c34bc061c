#include "shell/content_type.h"

#include <array>
#include "base/ascii.h"

namespace velquor::shell {
namespace {

struct Signature {
  std::size_t offset;
  // Some signatures contain zero bytes, so the entries are written as sv literals, which keep
  // their full length. Built from a plain C string, a view would end at the first zero, and one
  // starting with zero would be empty and match everything.
  std::string_view magic;
  const char* type;
};

using namespace std::string_view_literals;

// Formats a web frontend ships, by their leading bytes.
constexpr std::array signatures{
    Signature{0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
    Signature{0, "\xff\xd8\xff"sv, "image/jpeg"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{8, "WEBP"sv, "image/webp"},  // after "RIFF" and the chunk size
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    Signature{0, "%PDF-"sv, "application/pdf"},
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "\x1f\x8b\x08"sv, "application/gzip"},
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{4, "ftyp"sv, "video/mp4"},
    Signature{0, "\x1a\x45\xdf\xa3"sv, "video/webm"},
    Signature{0, "\x00" "asm"sv, "application/wasm"},
};

bool has_at(std::string_view bytes, std::size_t offset, std::string_view magic) {
  // The size check must come first, since substr throws when the offset lies past the end. "WEBP"
  // at offset 8 needs at least 12 bytes.
  return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
}

// Markup as browsers sniff it: optional leading white space, then a known opening tag followed by
// a space or ">".
std::optional<std::string> markup_type(std::string_view bytes) {
  std::size_t start = 0;
  while (start < bytes.size() && (bytes[start] == ' ' || bytes[start] == '\t' ||
                                  bytes[start] == '\n' || bytes[start] == '\r' || bytes[start] == '\f')) {
    ++start;
  }
  std::string_view text = bytes.substr(start);
  if (text.starts_with("<?xml")) return "text/xml";
  static constexpr std::array html_tags{"<!doctype html"sv, "<html"sv, "<head"sv, "<script"sv,
                                        "<iframe"sv, "<h1"sv, "<div"sv, "<font"sv, "<table"sv,
                                        "<a"sv, "<style"sv, "<title"sv, "<b"sv, "<body"sv,
                                        "<br"sv, "<p"sv, "<!--"sv};
  for (auto tag : html_tags) {
    if (!base::starts_with_ignoring_case(text, tag)) continue;
    if (tag == "<!--") return "text/html";
    if (text.size() > tag.size() && (text[tag.size()] == ' ' || text[tag.size()] == '>')) {
      return "text/html";
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> type_by_signature(std::string_view bytes) {
  for (const auto& signature : signatures) {
    // Every entry at offset 8 is taken to be a RIFF format; a new signature at that offset would
    // also be tested only in files starting with "RIFF".
    if (signature.offset == 8 && !bytes.starts_with("RIFF")) continue;
    if (has_at(bytes, signature.offset, signature.magic)) return signature.type;
  }
  return markup_type(bytes);
}

std::string type_by_extension(std::string_view key) {
  // The last dot counts, so "/app.min.js" is judged by "js". The comparisons below are
  // case-sensitive.
  auto dot = key.rfind('.');
  if (dot == std::string_view::npos) return "application/octet-stream";
  std::string_view ext = key.substr(dot + 1);
  if (ext == "bin") return "application/octet-stream";
  if (ext == "css" || ext == "less" || ext == "sass" || ext == "styl") return "text/css";
  if (ext == "csv") return "text/csv";
  if (ext == "ico") return "image/vnd.microsoft.icon";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "json") return "application/json";
  if (ext == "jsonld") return "application/ld+json";
  if (ext == "mp4") return "video/mp4";
  if (ext == "rtf") return "application/rtf";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "txt") return "text/plain";
  // Any extension not listed above ends here, "html" among them.
  return "text/html";
}

std::string asset_content_type(std::string_view key, std::string_view bytes) {
  // An SVG file may open with "<?xml" or a comment, which the byte checks would report as text/xml
  // or text/html.
  if (key.ends_with(".svg")) return type_by_extension(key);
  if (auto sniffed = type_by_signature(bytes); sniffed && *sniffed != "text/plain") return *sniffed;
  return type_by_extension(key);
}

}  // namespace velquor::shell
