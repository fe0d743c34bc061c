// The asset scheme: any request address answers one of the table's documents (200) or "asset not
// found" (500), and the path it reads is the address's own.
#include <brotli/encode.h>

#include <map>
#include <string>

#include "context/asset_table.h"
#include "fuzz_input.h"
#include "shell/asset_scheme.h"

using namespace velquor;

namespace {

std::string compress(std::string_view text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// Documents by key; the second table has no index.html, so misses answer 500.
const std::map<std::string, std::string> documents = {
    {"/index.html", "<p>index</p>"},         {"/app/main.js", "main()"},
    {"/app/index.html", "<p>app</p>"},       {"/a b/\xc3\xbc.css", "p{}"},
    {"/report.html", "<p>report</p>"},       {"/data.json", "{}"},
};

context::AssetTable make_table(bool with_index) {
  static std::map<std::string, std::string> compressed;  // keeps the bytes the table points at
  std::vector<context::AssetTable::Entry> entries;
  for (const auto& [key, text] : documents) {
    if (!with_index && key == "/index.html") continue;
    auto& stored = compressed[key];
    if (stored.empty()) stored = compress(text);
    entries.emplace_back(key, stored);
  }
  return context::AssetTable(std::move(entries));
}

bool is_document(const std::string& body) {
  for (const auto& [key, text] : documents) {
    if (text == body) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const context::AssetTable with_index = make_table(true);
  static const context::AssetTable without_index = make_table(false);
  const std::string_view url = fuzz::as_text(data, size);

  const std::string path = shell::asset_path(url);
  FUZZ_CHECK(!path.empty());
  for (const auto* table : {&with_index, &without_index, &context::AssetTable::embedded()}) {
    const auto response = shell::answer_asset_request(*table, "http://shell.localhost", url);
    if (response.status == 200) {
      FUZZ_CHECK(table == &context::AssetTable::embedded() || is_document(response.body));
    } else {
      FUZZ_CHECK(response.status == 500);
      FUZZ_CHECK(table != &with_index);  // index.html answers every miss
      FUZZ_CHECK(response.body == "asset not found: " + path);
    }
  }
  return 0;
}
