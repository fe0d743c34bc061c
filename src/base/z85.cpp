/*
 * Encodes bytes as base-85 text, reading each 4-byte group as a big-endian number, and tests
 * characters against the same alphabet.
 */
#include "base/z85.h"

namespace velquor::base {
namespace {

constexpr char alphabet[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

}  // namespace

std::string z85_encode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() / 4 * 5);
  for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
    std::uint32_t value = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      value = value * 256 + static_cast<unsigned char>(bytes[i + j]);
    }
    char group[5];
    // Digits come out lowest first, so the group fills backwards: bytes 0, 0, 0, 1 give "00001".
    for (int j = 4; j >= 0; --j) {
      group[j] = alphabet[value % 85];
      value /= 85;
    }
    out.append(group, 5);
  }
  return out;
}

bool is_z85_char(char c) {
  // The bound leaves out the array's terminating NUL.
  for (std::size_t i = 0; i < 85; ++i) {
    if (alphabet[i] == c) return true;
  }
  return false;
}

}  // namespace velquor::base
