/*
 * Classifies a package by comparing its first bytes with known signatures; names and the rest of
 * the content play no part. The three kinds start with different bytes, so the order of the tests
 * does not affect the result.
 */
#include "updater/install_kind.h"

#include <array>

namespace velquor::updater {
namespace {

using namespace std::string_view_literals;

constexpr std::array kZipSignatures = {"PK\x03\x04"sv, "PK\x05\x06"sv, "PK\x07\x08"sv};
// The longer marker is needed because its third byte matches none of the signatures above.
constexpr std::string_view kSpannedZipSignature = "PK00PK\x03\x04"sv;
constexpr std::string_view kExeSignature = "MZ"sv;
constexpr std::string_view kMsiSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv;

bool is_zip(std::string_view bytes) {
  if (bytes.size() < 4) return false;
  for (std::string_view signature : kZipSignatures) {
    if (bytes.starts_with(signature)) return true;
  }
  return bytes.starts_with(kSpannedZipSignature);
}

}  // namespace

Result<InstallerKind, UpdaterError> recognise_installer_kind(std::string_view bytes) {
  if (is_zip(bytes)) return InstallerKind::zip;
  // Two bytes suffice here, so this does not show that the executable is complete.
  if (bytes.starts_with(kExeSignature)) return InstallerKind::exe;
  if (bytes.starts_with(kMsiSignature)) return InstallerKind::msi;
  return make_unexpected(UpdaterError::installer_format_invalid());
}

}  // namespace velquor::updater
