#pragma once
// Percent-encoding sets of the URL standard, percent-decoding, and lossy UTF-8.
#include <string>
#include <string_view>

#include "base/utf8.h"

namespace velquor::base {

enum class PercentEncodeSet {
  c0_control,
  fragment,
  query,
  special_query,
  path,
  userinfo,
  component,
  form_urlencoded,
};

// True when the byte belongs to the set (and so must be written as %XX).
bool in_encode_set(unsigned char byte, PercentEncodeSet set);
// Encodes every byte of the set as "%" and two upper-case hex digits.
std::string percent_encode(std::string_view bytes, PercentEncodeSet set);
// Decodes "%XX" sequences to bytes; malformed sequences stay as written.
std::string percent_decode(std::string_view text);
// percent_decode followed by utf8_lossy.
std::string percent_decode_lossy(std::string_view text);

}  // namespace velquor::base
