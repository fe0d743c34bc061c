/*
 * Pins down how the content type of an asset is chosen. asset_content_type looks at the leading
 * bytes first and turns to the extension in the key when they tell nothing, except that ".svg"
 * goes by extension. type_by_signature is the first step alone and returns no value for bytes it
 * does not recognise.
 */
#include <gtest/gtest.h>

#include "shell/content_type.h"

namespace velquor::shell {
namespace {

using namespace std::string_view_literals;

struct TypeCase {
  const char* key;
  // A view with an explicit length, because several signatures contain zero bytes; as a C string,
  // the icon row would be empty.
  std::string_view bytes;
  const char* type;
};

TEST(ContentType, SignatureThenExtension) {
  // The two fallbacks differ: a key without an extension gives application/octet-stream, an
  // unlisted extension such as ".tar" gives text/html. The mp4 bytes are written as two literals
  // because the escape \x18 would otherwise take in the "f" of "ftyp".
  const TypeCase cases[] = {
      // by signature, whatever the extension says
      {"/logo.bin", "\x89PNG\r\n\x1a\n...."sv, "image/png"},
      {"/photo", "\xff\xd8\xff\xe0"sv, "image/jpeg"},
      {"/a.txt", "GIF89a.."sv, "image/gif"},
      {"/a", "RIFF\x10\0\0\0WEBPVP8 "sv, "image/webp"},
      {"/favicon", "\0\0\1\0\1\0"sv, "image/vnd.microsoft.icon"},
      {"/doc", "%PDF-1.7"sv, "application/pdf"},
      {"/bundle", "PK\x03\x04"sv, "application/zip"},
      {"/data", "\x1f\x8b\x08\0"sv, "application/gzip"},
      {"/font", "wOFF...."sv, "font/woff"},
      {"/font2", "wOF2...."sv, "font/woff2"},
      {"/clip", "\0\0\0\x18" "ftypmp42"sv, "video/mp4"},
      {"/clip2", "\x1a\x45\xdf\xa3"sv, "video/webm"},
      {"/module", "\0asm\1\0\0\0"sv, "application/wasm"},
      {"/page.js", "  <!DOCTYPE html><html>"sv, "text/html"},
      {"/feed", "<?xml version=\"1.0\"?>"sv, "text/xml"},
      // ".svg" always by extension, even when it looks like XML
      {"/icon.svg", "<?xml version=\"1.0\"?><svg/>"sv, "image/svg+xml"},
      // nothing recognised: the extension table
      {"/readme", "plain words"sv, "application/octet-stream"},
      {"/blob.bin", "plain words"sv, "application/octet-stream"},
      {"/app.js", "export const x = 1;"sv, "text/javascript"},
      {"/app.mjs", "x"sv, "text/javascript"},
      {"/style.css", "body{}"sv, "text/css"},
      {"/style.less", "a"sv, "text/css"},
      {"/style.sass", "a"sv, "text/css"},
      {"/style.styl", "a"sv, "text/css"},
      {"/data.csv", "a,b"sv, "text/csv"},
      {"/favicon.ico", "not an icon"sv, "image/vnd.microsoft.icon"},
      {"/data.json", "{}"sv, "application/json"},
      {"/data.jsonld", "{}"sv, "application/ld+json"},
      {"/movie.mp4", "x"sv, "video/mp4"},
      {"/letter.rtf", "x"sv, "application/rtf"},
      {"/notes.txt", "x"sv, "text/plain"},
      {"/page.html", "x"sv, "text/html"},
      {"/archive.tar", "x"sv, "text/html"},  // every other extension
      {"/empty", ""sv, "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(asset_content_type(c.key, c.bytes), c.type) << c.key;
}

TEST(ContentType, MarkupNeedsATagBoundary) {
  EXPECT_EQ(type_by_signature("<html>"), "text/html");
  EXPECT_EQ(type_by_signature("<body class=x>"), "text/html");
  // Begins with "<html", but the next character is neither ">" nor a space, so the tag name has
  // not ended.
  EXPECT_FALSE(type_by_signature("<htmlish>").has_value());
  EXPECT_FALSE(type_by_signature("hello").has_value());
  // "RIFF" alone is not enough: the WebP row above has "WEBP" at offset 8, where this one has
  // "WAVE".
  EXPECT_FALSE(type_by_signature("RIFF\0\0\0\0WAVE"sv).has_value());
}

}  // namespace
}  // namespace velquor::shell
