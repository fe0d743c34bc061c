#include "fuzz_json.h"

#include "base/json_input.h"

namespace velquor::fuzz {

std::optional<Json> outside_json(std::string_view text) {
  auto value = base::parse_json_input(text);
  if (!value) return std::nullopt;
  return std::move(*value);
}

}  // namespace velquor::fuzz
