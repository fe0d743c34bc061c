// The URL parser: any text, alone or against a base, parses or fails without fault, and what it
// serialises parses back to the same address.
#include "base/url.h"
#include "fuzz_input.h"

using namespace velquor;

namespace {

void check_stable(const base::Url& url) {
  const std::string href = url.href();
  (void)url.origin();
  auto again = base::parse_url(href);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(again->href() == href);
  FUZZ_CHECK(again->origin() == url.origin());
}

}  // namespace

// Input: the address, optionally after a base address and a line feed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  if (auto url = base::parse_url(text)) check_stable(*url);
  const std::size_t lf = text.find('\n');
  if (lf == std::string_view::npos) return 0;
  auto base_url = base::parse_url(text.substr(0, lf));
  if (!base_url) return 0;
  if (auto url = base::parse_url(text.substr(lf + 1), &*base_url)) check_stable(*url);
  return 0;
}
