#pragma once
// Minisign verification of a downloaded package against the one configured public key.
#include <string>
#include <string_view>

#include "base/result.h"
#include "updater/error.h"

namespace velquor::updater {

// Accepts bytes only when the signature (base64 of a minisign .sig file) verifies with the public
// key (base64 of a minisign public key file), its trusted comment verifies too, and the comment's
// signed version matches announced_version (a missing version fails only when required).
Result<void, UpdaterError> verify_signature(std::string_view bytes, const std::string& signature_b64,
                                            const std::string& pubkey_b64,
                                            const std::string& announced_version,
                                            bool require_signed_version);

}  // namespace velquor::updater
