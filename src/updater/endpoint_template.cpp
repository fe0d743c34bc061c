/*
 * Turns an endpoint address with placeholders into the address to request, by plain text
 * substitution, one placeholder after another. fill_endpoint_template inserts the values as they
 * are, so the version has to go through encode_current_version first.
 */
#include "updater/endpoint_template.h"

#include <utility>

namespace velquor::updater {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string result;
  std::size_t start = 0;
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    result.append(text, start, at - start);
    result.append(to);
    start = at + from.size();
  }
  // A match moves start past the non-empty placeholder, so 0 means that nothing was found and text
  // can stay untouched.
  if (start == 0) return;
  result.append(text, start);
  text = std::move(result);
}

}  // namespace

std::string encode_current_version(std::string_view canonical_version) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char c : canonical_version) {
    // Where char is signed, bytes from 0x80 would be negative and miss the range test; as
    // unsigned, 0xC3 splits into 0xC and 0x3 and becomes "%C3".
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || byte == '+' || byte >= 0x80) {
      encoded += '%';
      encoded += kHex[byte >> 4];
      encoded += kHex[byte & 0x0F];
    } else {
      encoded += c;
    }
  }
  return encoded;
}

std::string fill_endpoint_template(std::string address, const TemplateValues& values) {
  const std::pair<std::string_view, const std::string*> replacements[] = {
      {"%7B%7Bcurrent_version%7D%7D", &values.current_version},
      {"%7B%7Btarget%7D%7D", &values.target},
      {"%7B%7Barch%7D%7D", &values.arch},
      {"%7B%7Bbundle_type%7D%7D", &values.bundle_type},
      {"{{current_version}}", &values.current_version},
      {"{{target}}", &values.target},
      {"{{arch}}", &values.arch},
      {"{{bundle_type}}", &values.bundle_type},
  };
  for (const auto& [placeholder, value] : replacements) replace_all(address, placeholder, *value);
  return address;
}

}  // namespace velquor::updater
