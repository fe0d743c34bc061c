// The custom-scheme transport: any request (method, address, headers, body) to the "ipc" handler
// is parsed, passed through dispatch and answered over HTTP, or dropped, without fault or hang.
#include <string>

#include "bridge_harness.h"
#include "fuzz_input.h"

using namespace velquor;

namespace {

// Input: the method on the first line, the address on the second, then "Name: value" header lines
// up to an empty line, then the body. "@KEY@" anywhere in a header value stands for the invoke key.
platform::SchemeRequest read_request(std::string_view text) {
  platform::SchemeRequest request;
  auto take_line = [&text]() {
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    return line;
  };
  request.method = std::string(take_line());
  request.url = std::string(take_line());
  while (!text.empty()) {
    const std::string_view line = take_line();
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    std::string name(line.substr(0, colon));
    std::string value;
    if (colon != std::string_view::npos) {
      value = std::string(line.substr(colon + 1));
      if (value.starts_with(' ')) value.erase(0, 1);
    }
    for (std::size_t at; (at = value.find("@KEY@")) != std::string::npos;) {
      value.replace(at, 5, fuzz::fuzz_invoke_key);
    }
    request.headers.emplace_back(std::move(name), std::move(value));
  }
  request.body = std::string(text);
  return request;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::BridgeHarness::instance().scheme_request(read_request(fuzz::as_text(data, size)));
  return 0;
}
