/*
 * Tests an address by its prefix alone and words the refusal, without parsing the URL.
 */
#include "platform/new_window.h"

namespace velquor::platform {
namespace {

constexpr std::size_t max_logged_address = 300;

}  // namespace

bool external_address(std::string_view url) {
  return url.starts_with("https://") || url.starts_with("http://") || url.starts_with("mailto:");
}

std::string new_window_refusal_line(std::string_view url) {
  std::string shown(url.substr(0, max_logged_address));
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  // A 301-byte address is cut to 300 and gains the dots; one of exactly 300 does not.
  if (url.size() > shown.size()) shown += "...";
  return "A page asked for a new window at " + shown + "; refused.";
}

}  // namespace velquor::platform
