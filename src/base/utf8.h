#pragma once
// UTF-8 as browsers read it: a byte sequence that is no valid character stands for U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace velquor::base {

struct CodePoint {
  char32_t point = 0;
  std::size_t length = 0;  // bytes; 0 when the sequence is not valid UTF-8
};

// The UTF-8 sequence at text[at] (at < text.size()).
CodePoint next_code_point(std::string_view text, std::size_t at);
// Replaces every invalid UTF-8 sequence by U+FFFD, as browsers decode bytes.
std::string utf8_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

}  // namespace velquor::base
