// base64: decoding any text gives bytes that encode back to the same text, or one of the error
// texts; encoding any bytes decodes back to them.
#include "base/base64.h"
#include "fuzz_input.h"

using namespace velquor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  if (auto decoded = base::base64_decode(text)) {
    FUZZ_CHECK(base::base64_encode(*decoded) == text);
  } else {
    const std::string& error = decoded.error();
    FUZZ_CHECK(error.starts_with("Invalid symbol ") || error.starts_with("Invalid input length: ") ||
               error.starts_with("Invalid last symbol ") || error == "Invalid padding");
  }
  const std::string encoded = base::base64_encode(text);
  auto back = base::base64_decode(encoded);
  FUZZ_CHECK(back.has_value() && *back == text);
  return 0;
}
