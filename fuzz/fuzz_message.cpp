// The message transport: any string posted by a page at any address is parsed, passed through
// dispatch and answered by reply scripts, or dropped, without fault or hang.
#include <string>

#include "bridge_harness.h"
#include "fuzz_input.h"

using namespace velquor;

// Input: the page's address on the first line, the message after it. "@KEY@" in the message
// stands for the invoke key.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const std::size_t lf = text.find('\n');
  if (lf == std::string_view::npos) return 0;
  std::string message(text.substr(lf + 1));
  for (std::size_t at; (at = message.find("@KEY@")) != std::string::npos;) {
    message.replace(at, 5, fuzz::fuzz_invoke_key);
  }
  fuzz::BridgeHarness::instance().native_message(std::string(text.substr(0, lf)), std::move(message));
  return 0;
}
