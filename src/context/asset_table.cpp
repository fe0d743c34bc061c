#include "context/asset_table.h"

#include <brotli/decode.h>

#include <cstdint>
#include <memory>

#include "embedded/context_frontend.h"

namespace velquor::context {
namespace {

// The expanded bytes, or nothing when the stored data is not a complete Brotli stream.
std::optional<std::string> expand(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::string out;
  auto available_in = compressed.size();
  auto next_in = reinterpret_cast<const std::uint8_t*>(compressed.data());
  std::uint8_t buffer[4096];
  for (;;) {
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) return out;
    // Input that ends before the stream does, or a corrupt stream, expands to nothing.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> AssetTable::get(std::string_view key) const {
  for (const auto& [name, data] : entries_) {
    if (name == key) return expand(data);
  }
  return std::nullopt;
}

static_assert(frontend::brotli_compressed, "get() expands every stored document");

const AssetTable& AssetTable::embedded() {
  // Keys are absolute paths; the embedding names files relative to the frontend folder.
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> out;
    for (const auto& file : frontend::files) out.push_back("/" + std::string(file.name));
    return out;
  }();
  static const AssetTable table = [] {
    std::vector<Entry> entries;
    for (std::size_t i = 0; i < frontend::file_count; ++i) {
      entries.emplace_back(keys[i], frontend::files[i].data);
    }
    return AssetTable(std::move(entries));
  }();
  return table;
}

}  // namespace velquor::context
