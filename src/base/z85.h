#pragma once
// Z85 (ZeroMQ RFC 32): 4 bytes to 5 characters, standard alphabet.
#include <string>
#include <string_view>

namespace velquor::base {

// REQUIRES: bytes.size() % 4 == 0.
std::string z85_encode(std::string_view bytes);
bool is_z85_char(char c);

}  // namespace velquor::base
