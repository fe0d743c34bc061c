// The reader of outside JSON: linear, depth-bounded, order-keeping. Any text parses exactly when
// the plain reader accepts it within the depth bound, to the same value.
#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/json_input.h"
#include "fuzz_input.h"

using namespace velquor;

namespace {

// How deep arrays and objects nest in text (meaningful for valid JSON). Like the reader, it stops
// at a NUL byte: the reader takes one as the end of the input.
std::size_t nesting(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto plain = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  const std::size_t depth = nesting(text);
  for (std::size_t bound : {base::json_input_max_depth, std::size_t{3}}) {
    auto ours = base::parse_json_input(text, bound);
    // The plain reader stops at a NUL byte; outside JSON with one anywhere is refused whole.
    if (plain.is_discarded() || text.find('\0') != std::string_view::npos) {
      FUZZ_CHECK(!ours.has_value());
      continue;
    }
    FUZZ_CHECK(ours.has_value() == (depth <= bound));
    if (!ours) {
      FUZZ_CHECK(!ours.error().empty());
      continue;
    }
    // Same value: members compared by name (the plain reader sorts them).
    FUZZ_CHECK(nlohmann::json::parse(ours->dump()) == plain);
  }
  return 0;
}
