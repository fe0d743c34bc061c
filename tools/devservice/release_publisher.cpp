/*
 * Makes one offered release on disk and the JSON answer that announces it. publish_release checks
 * the offer, writes the package, has minisign sign it and puts the base64 of the signature file
 * beside the download URL. The order is fixed, since signing needs the package that write_package
 * has just written. The first failing step ends the work with its error text, and files written by
 * then stay in place.
 */
#include "release_publisher.h"

#include <openssl/evp.h>

#include <ctime>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "packages.h"
#include "program_run.h"

namespace velquor::devservice {
namespace {

// An empty file gives an empty string: copying no characters marks only text as failed, and that
// state is not tested.
Result<std::string, std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_unexpected(fmt::format("cannot read {}", path.string()));
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string base64(const std::string& bytes) {
  // Each started group of 3 bytes takes 4 characters, and EVP_EncodeBlock adds a zero byte: 5
  // bytes need 4 * 2 + 1 = 9. It returns the length without that byte, 8 here, and resize cuts the
  // rest off.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(written));
  return text;
}

std::string utc_now_rfc3339() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[32];
  // The literal Z means UTC, so the parts have to come from gmtime_r and not from local time.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

// The bytes the signature covers: the package itself, or for a tampered offer the package with
// one byte more, so the package signature no longer matches what is downloaded.
Result<std::filesystem::path, std::string> bytes_to_sign(const OfferRequest& offer,
                                                         const std::filesystem::path& package) {
  if (!offer.tamper) return package;
  auto bytes = read_file(package);
  if (!bytes) return make_unexpected(bytes.error());
  // A separate file keeps the offered package as it is; only the signer sees the extra byte.
  std::filesystem::path other = package;
  other += ".tampered";
  std::ofstream out(other, std::ios::binary | std::ios::trunc);
  out << *bytes << '\n';
  out.close();
  if (!out) return make_unexpected(fmt::format("cannot write {}", other.string()));
  return other;
}

Result<std::string, std::string> sign(const OfferRequest& offer, const PublishSettings& settings,
                                      const std::filesystem::path& signed_file,
                                      const std::filesystem::path& signature_file) {
  if (!std::filesystem::exists(settings.signing_key)) {
    return make_unexpected(fmt::format(
        "no signing key at {}: make one with `minisign -G -W -p update.pub -s update.key` "
        "(a configured build makes it in the dev home)",
        settings.signing_key.string()));
  }
  std::error_code ignored;
  // Otherwise a signature left from an earlier offer with the same package name could be read
  // below.
  std::filesystem::remove(signature_file, ignored);
  // minisign signs this comment as well. With version 1.2.0 and signed_version 1.1.0 the answer
  // announces 1.2.0 while the signature names 1.1.0.
  std::string trusted_comment = fmt::format("timestamp:{}\tversion:{}", std::time(nullptr),
                                            offer.signed_version.value_or(offer.version));
  // Each element reaches minisign as one argument, so the spaces and the tab need no quoting.
  auto signed_ok = run_program({settings.minisign, "-S", "-s", settings.signing_key.string(), "-m",
                                signed_file.string(), "-x", signature_file.string(), "-c",
                                "signature from the Velquor dev service", "-t", trusted_comment});
  if (!signed_ok) return make_unexpected(signed_ok.error());
  auto signature = read_file(signature_file);
  if (!signature) return make_unexpected(signature.error());
  return base64(*signature);
}

}  // namespace

const std::vector<std::string>& platform_keys() {
  static const std::vector<std::string> keys = {
      "windows-x86_64-nsis", "windows-x86_64-msi",      "windows-x86_64",
      "linux-x86_64-deb",    "linux-x86_64-rpm",        "linux-x86_64-appimage",
      "linux-x86_64"};
  return keys;
}

Result<PublishedRelease, std::string> publish_release(const OfferRequest& offer,
                                                      const PublishSettings& settings) {
  if (auto ok = check_offer(offer); !ok) return make_unexpected(ok.error());
  std::filesystem::path folder = settings.home / "packages";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // A folder that already exists sets no error, so offering again passes here.
  if (error) return make_unexpected(fmt::format("cannot create {}: {}", folder.string(), error.message()));

  PublishedRelease release;
  release.package_name = package_file_name(offer.version, offer.kind);
  std::filesystem::path package = folder / release.package_name;
  if (auto ok = write_package(offer.kind, offer.version, settings.home / offer.record, package); !ok) {
    return make_unexpected(ok.error());
  }
  auto signed_file = bytes_to_sign(offer, package);
  if (!signed_file) return make_unexpected(signed_file.error());
  std::filesystem::path signature_file = package;
  // += extends the file name, where / would start a new folder level:
  // Velquor-1.2.0-setup.zip.minisig.
  signature_file += ".minisig";
  auto signature = sign(offer, settings, *signed_file, signature_file);
  if (!signature) return make_unexpected(signature.error());

  std::string url = fmt::format("{}/packages/{}", settings.origin, release.package_name);
  auto& answer = release.answer;
  answer["version"] = offer.version;
  answer["notes"] = offer.notes.value_or(fmt::format("Velquor {} from the dev service", offer.version));
  answer["pub_date"] = utc_now_rfc3339();
  if (offer.form == AnswerForm::static_platforms) {
    nlohmann::ordered_json platforms = nlohmann::ordered_json::object();
    // Every key gets the same package and signature, whatever the offer's kind, so a client finds
    // an entry under whichever of these names it looks up.
    for (const auto& key : platform_keys()) {
      platforms[key] = {{"url", url}, {"signature", *signature}};
    }
    answer["platforms"] = platforms;
  } else {
    // The dynamic form carries one package at the top level and no platforms object.
    answer["url"] = url;
    answer["signature"] = *signature;
  }
  return release;
}

}  // namespace velquor::devservice
