/*
 * Compares the headers generated by the embed tool with the fixture files in the source tree,
 * which are read at run time. One header holds the bytes as they are, the other holds Brotli
 * streams that are decompressed before comparing.
 */
#include <brotli/decode.h>

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "embedded/embed_test_brotli.h"
#include "embedded/embed_test_plain.h"

namespace {

// A file that cannot be opened gives an empty string, so the problem shows up in the caller's
// comparison.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(VELQUOR_SOURCE_DIR) + "/tests/tools/embed/data/" + name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// size must be at least the decompressed length; the decoder writes the real length to out_size
// and the string is cut to it.
std::string decompress(std::string_view data, size_t size) {
  std::string out(size, '\0');
  size_t out_size = size;
  const auto status = BrotliDecoderDecompress(data.size(), reinterpret_cast<const uint8_t*>(data.data()),
                                              &out_size, reinterpret_cast<uint8_t*>(out.data()));
  EXPECT_EQ(status, BROTLI_DECODER_RESULT_SUCCESS);
  out.resize(out_size);
  return out;
}

TEST(Embed, KeepsEveryByteAndNamesFilesByRelativePath) {
  namespace plain = velquor::tools::test_plain;
  EXPECT_FALSE(plain::brotli_compressed);
  EXPECT_EQ(plain::plain_bin, fixture("plain.bin"));
  EXPECT_EQ(plain::plain_bin.size(), 12u);  // the NUL byte included
  ASSERT_EQ(plain::file_count, 2u);
  EXPECT_EQ(plain::files[0].name, "plain.bin");
  EXPECT_EQ(plain::files[1].name, "sub/page.json");
  EXPECT_EQ(plain::files[1].data, plain::sub_page_json);
}

TEST(Embed, CompressesWithBrotliOnRequest) {
  namespace brotli = velquor::tools::test_brotli;
  EXPECT_TRUE(brotli::brotli_compressed);
  const std::string page = fixture("sub/page.json");
  // A tenfold saving shows that the data was really compressed.
  EXPECT_LT(brotli::sub_page_json.size(), page.size() / 10);
  EXPECT_EQ(decompress(brotli::sub_page_json, page.size()), page);
  EXPECT_EQ(decompress(brotli::plain_bin, 12), fixture("plain.bin"));
}

}  // namespace
