// The message transport's two ways of reading a message: whenever the transport script's text is
// read without the JSON reader, the JSON reader must give the same message.
#include <cstdlib>

#include "bridge/message_reader.h"
#include "fuzz_input.h"

using namespace velquor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  if (auto fast = bridge::read_transport_message(text)) {
    auto json = bridge::read_message_as_json(text);
    if (!json || !(*json == *fast)) std::abort();
  }
  return 0;
}
