// Origin classification: a page is local only at the exact asset origin of the platform profile,
// whatever address it has; every other page is remote and carries its own address.
#include <cstdio>

#include "base/url.h"
#include "context/caller_origin.h"
#include "fuzz_input.h"

using namespace velquor;

namespace {

// The local origin, written out: the asset scheme, its host, no port.
bool exact_local_origin(const base::Url& page, std::string_view asset_base, bool use_https) {
  if (page.port) return false;
  const std::string host = page.host.value_or("");
  if (asset_base == "shell://localhost/") return page.scheme == "shell" && host == "localhost";
  return page.scheme == (use_https ? "https" : "http") && host == "shell.localhost";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto page = base::parse_url(fuzz::as_text(data, size));
  if (!page) return 0;
  for (std::string_view asset_base : {"http://shell.localhost/", "shell://localhost/"}) {
    for (bool use_https : {false, true}) {
      const auto origin =
          context::classify_origin(*page, context::asset_origin(asset_base, use_https));
      if (origin.kind == context::CallerOrigin::Kind::local) {
        if (!exact_local_origin(*page, asset_base, use_https)) {
          std::fprintf(stderr, "classified local: %s (asset base %.*s, https %d)\n", page->href().c_str(),
                       static_cast<int>(asset_base.size()), asset_base.data(), use_https);
        }
        FUZZ_CHECK(exact_local_origin(*page, asset_base, use_https));
      } else {
        FUZZ_CHECK(origin.url.href() == page->href());
      }
    }
  }
  return 0;
}
