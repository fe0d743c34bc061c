// Origin classification: a page is local only at the exact local origins (the asset origin of the
// platform profile, or a registered protocol's host), whatever address it has; every other page is
// remote and carries its own address.
#include "base/url.h"
#include "context/access_table.h"
#include "fuzz_input.h"

using namespace velquor;

namespace {

constexpr std::string_view registered = "media";

bool is_registered(std::string_view name) { return name == registered; }

// The local origins, written out: scheme, host, no port.
bool exact_local_origin(const base::Url& page, std::string_view asset_base) {
  if (page.port) return false;
  const std::string host = page.host.value_or("");
  const bool web = page.scheme == "http" || page.scheme == "https";
  if (web && host == "shell.localhost") return true;
  if (web && host == std::string(registered) + ".localhost") return true;
  return asset_base == "shell://localhost/" && page.scheme == "shell" && host == "localhost";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto page = base::parse_url(fuzz::as_text(data, size));
  if (!page) return 0;
  for (std::string_view asset_base : {"http://shell.localhost/", "shell://localhost/"}) {
    for (bool use_https : {false, true}) {
      const auto origin = context::classify_origin(*page, use_https, is_registered, asset_base);
      if (origin.kind == context::CallerOrigin::Kind::local) {
        if (!exact_local_origin(*page, asset_base)) {
          std::fprintf(stderr, "classified local: %s (asset base %.*s)\n", page->href().c_str(),
                       static_cast<int>(asset_base.size()), asset_base.data());
        }
        FUZZ_CHECK(exact_local_origin(*page, asset_base));
      } else {
        FUZZ_CHECK(origin.url.href() == page->href());
      }
    }
  }
  return 0;
}
