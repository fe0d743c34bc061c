#pragma once
// The shapes of JSON a hostile page sends, shared by the bridge's table and the Windows glue's.
#include <cstddef>
#include <string>

namespace velquor::test_support {

// {"a":{"a":...0...}} nested depth times.
inline std::string nested(std::size_t depth) {
  std::string text;
  text.reserve(depth * 6 + 1);
  for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
  text += "0";
  text.append(depth, '}');
  return text;
}

// One object of keys members, "k0" to "k<keys-1>".
inline std::string many_keys(std::size_t keys) {
  std::string text = "{";
  for (std::size_t i = 0; i < keys; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  return text + "}";
}

}  // namespace velquor::test_support
