// The release answer of an update endpoint: any JSON is read, and what is read is offered or not,
// without fault.
#include "fuzz_input.h"
#include "fuzz_json.h"
#include <memory>

#include "updater/offer.h"
#include "updater/release.h"

using namespace velquor;

namespace {

// Fills the settings completely before they move into a shared pointer to const, after which this
// updater can't change them. The version result is dereferenced unchecked, so the literal must
// stay one that parse_version accepts.
updater::Updater windows_updater(bool allow_downgrades) {
  updater::UpdaterSettings settings;
  settings.program.current_version = *base::parse_version("1.1.2");
  settings.platform = updater::UpdaterTarget::for_windows();
  settings.config.allow_downgrades = allow_downgrades;
  updater::Updater updater;
  updater.settings = std::make_shared<const updater::UpdaterSettings>(std::move(settings));
  updater.arch = "x86_64";
  return updater;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Built on the first input and reused for later ones, so no state from an answer may be kept in
  // them.
  static const updater::Updater newer_only = windows_updater(false);
  static const updater::Updater any_other = windows_updater(true);
  auto answer = fuzz::outside_json(fuzz::as_text(data, size));
  if (!answer) return 0;
  auto release = updater::interpret_release(*answer);
  if (!release) {
    FUZZ_CHECK(!release.error().empty());
    return 0;
  }
  for (const auto* updater : {&newer_only, &any_other}) {
    (void)updater::choose_platform(*updater, *release);
    for (const char* target : {"windows", "windows-x86_64-nsis"}) {
      // Each of the four calls gets its own copy of the answer, which the next round needs again.
      auto offered = updater::offer_update(*updater, *release, Json(*answer), target);
      // Two layers: the outer one fails on an error, the inner one is empty when nothing is
      // offered.
      if (offered && *offered) FUZZ_CHECK(!(*offered)->version.empty());
    }
  }
  return 0;
}
