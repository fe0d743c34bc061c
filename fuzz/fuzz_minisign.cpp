// Minisign: the public key and signature files (and their outer base64 layer) of any content are
// read and verified against any package without fault; a changed package never verifies.
#include "base/base64.h"
#include "fuzz_input.h"
#include "updater/minisign.h"

using namespace velquor;

// Input: key file, signature file, package and announced version, between "\n====\n" lines.
// The files are handed over base64-encoded, as the configuration and the release answer carry
// them; the same two parts also go in as they are, to reach the outer layer's errors.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::split_parts(fuzz::as_text(data, size), "\n====\n", 4);
  const std::string key(parts[0]);
  const std::string signature(parts[1]);
  const std::string_view package = parts[2];
  const std::string version(parts[3]);

  const std::string key_b64 = base::base64_encode(key);
  const std::string signature_b64 = base::base64_encode(signature);
  for (bool required : {false, true}) {
    auto verified = updater::verify_signature(package, signature_b64, key_b64, version, required);
    if (verified && !package.empty()) {
      // The signature covers every byte of the package.
      std::string changed(package);
      changed.back() = static_cast<char>(changed.back() ^ 0x01);
      FUZZ_CHECK(!updater::verify_signature(changed, signature_b64, key_b64, version, required));
    }
    if (!verified) FUZZ_CHECK(!verified.error().text().empty());
  }
  (void)updater::verify_signature(package, signature, key, version, false);
  return 0;
}
