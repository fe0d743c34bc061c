/*
 * Keeps a small certificate authority and a server certificate signed by it as PEM files in one
 * folder, and renews them when they no longer serve. ensure_certificates takes a file lock, loads
 * or makes the authority, then tests the stored server pair against it and makes a new pair if a
 * test fails. The authority has to be settled first, because a new one invalidates the server
 * certificate signed by the old one. Failures travel up as text, built from OpenSSL's error queue
 * or from the path concerned.
 */
#include "certificates.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

#include <fmt/format.h>

namespace velquor::devservice {
namespace {

// Turns an OpenSSL free function into a deleter type without state, so the smart pointers below
// need no function pointer at run time.
template <auto release>
struct Deleter {
  template <class T>
  void operator()(T* object) const { release(object); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free_all>>;

constexpr long day = 24L * 60 * 60;

// Reports the oldest entry of this thread's OpenSSL error queue and then empties the queue, so
// that a later failure is not explained by a leftover entry. With an empty queue the text stays
// "unknown error".
std::string openssl_error(std::string_view what) {
  unsigned long code = ERR_get_error();
  char text[256] = "unknown error";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return fmt::format("{}: {}", what, text);
}

// Holds an exclusive lock on <home>/certificates.lock, so two services starting together in the
// same home do not write mismatching halves of a key pair.
class HomeLock {
 public:
  explicit HomeLock(const std::filesystem::path& home)
      : fd_(open((home / "certificates.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    // Waits while another process holds the lock.
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~HomeLock() {
    // Closing the descriptor gives up the lock, and the system does the same if the process dies.
    // The file itself stays, so later services lock the same one.
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time and drop the lock early.
  HomeLock(const HomeLock&) = delete;
  HomeLock& operator=(const HomeLock&) = delete;

 private:
  int fd_;
};

// Writes through a temporary name and renames, so a reader never sees half a PEM file; keys
// are created readable by the owner only.
Result<void, std::string> write_pem(const std::filesystem::path& target, bool secret,
                                    const std::function<int(BIO*)>& write) {
  // The PEM text is built in memory first, so an encoding failure leaves the disk untouched.
  BioPtr memory(BIO_new(BIO_s_mem()));
  if (!memory || write(memory.get()) != 1) return make_unexpected(openssl_error("PEM encoding"));
  char* data = nullptr;
  // `data` points into the BIO's own buffer and is valid as long as `memory` lives.
  long size = BIO_get_mem_data(memory.get(), &data);

  std::filesystem::path partial = target;
  partial += ".partial";
  int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, secret ? 0600 : 0644);
  if (fd < 0) return make_unexpected(fmt::format("cannot write {}", partial.string()));
  // A short write counts as a failure, just like an error.
  bool written = ::write(fd, data, static_cast<std::size_t>(size)) == size;
  // close comes first in the expression so that it also runs after a failed write; an error
  // reported only on closing counts too.
  written = (close(fd) == 0) && written;
  // The partial file lies beside the target, so the rename stays within one file system and
  // replaces the old file in one step. On failure the old target is still there.
  if (!written || std::rename(partial.c_str(), target.c_str()) != 0) {
    std::filesystem::remove(partial);
    return make_unexpected(fmt::format("cannot write {}", target.string()));
  }
  return {};
}

// A missing file and an unreadable one both give null, which callers take as a reason to make the
// key again.
KeyPtr read_key(const std::filesystem::path& path) {
  BioPtr file(BIO_new_file(path.c_str(), "r"));
  if (!file) return nullptr;
  return KeyPtr(PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, nullptr));
}

CertPtr read_certificate(const std::filesystem::path& path) {
  BioPtr file(BIO_new_file(path.c_str(), "r"));
  if (!file) return nullptr;
  return CertPtr(PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr));
}

KeyPtr new_key() { return KeyPtr(EVP_EC_gen("P-256")); }

// Wine's certificate chain check reads an ECDSA signature as two 32-byte halves and refuses one
// whose r or s is shorter (a leading zero byte, about one signature in 128); the Windows program's
// tests run under Wine, so the service only keeps signatures whose halves are both full.
bool signature_full_width(const X509* certificate) {
  const ASN1_BIT_STRING* signature = nullptr;
  X509_get0_signature(&signature, nullptr, certificate);
  if (!signature) return false;
  const unsigned char* der = ASN1_STRING_get0_data(signature);
  // Parsing moves `der` forward, not the certificate's own data, which stays owned by the
  // certificate.
  ECDSA_SIG* parsed = d2i_ECDSA_SIG(nullptr, &der, ASN1_STRING_length(signature));
  if (!parsed) return false;
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(parsed, &r, &s);
  // BN_num_bytes does not count leading zero bytes, so a value whose top byte is zero measures 31
  // or less and is refused. r and s belong to `parsed`, so they are measured before it is freed.
  const bool full = BN_num_bytes(r) == 32 && BN_num_bytes(s) == 32;
  ECDSA_SIG_free(parsed);
  return full;
}

// Parses `value` in OpenSSL's configuration syntax. The context supplies issuer and subject, from
// which "hash" and "keyid:always" derive their key identifiers, so the public key must already be
// set on the certificate.
bool add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) return false;
  // The certificate takes a copy, at the end of its list, so the extension made here still has to
  // be freed.
  bool added = X509_add_ext(certificate, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// The text is not owned; the callers pass string literals.
struct Extension {
  int nid;
  const char* value;
};

// One certificate: a random serial, valid from a day ago (clock skew) for `days`, and the
// given extensions. `issuer` null means self-signed.
Result<CertPtr, std::string> make_certificate(EVP_PKEY* key, const char* common_name, long days,
                                              X509* issuer, EVP_PKEY* issuer_key,
                                              std::initializer_list<Extension> extensions) {
  CertPtr certificate(X509_new());
  if (!certificate) return make_unexpected(openssl_error("X509_new"));
  // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(certificate.get(), 2);

  unsigned char serial_bytes[16];
  if (RAND_bytes(serial_bytes, sizeof serial_bytes) != 1) return make_unexpected(openssl_error("RAND_bytes"));
  // Clearing the top bit keeps the serial positive and within 16 bytes in DER: a first byte of
  // 0xFF becomes 0x7F.
  serial_bytes[0] &= 0x7f;
  BIGNUM* serial = BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr);
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate.get()));
  BN_free(serial);

  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -day);
  // Together with the day before now, 397 days give a total span of 398 days. The offset is 397 *
  // 86400 = 34300800 seconds.
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), days * day);
  X509_set_pubkey(certificate.get(), key);

  // This pointer belongs to the certificate, so the entries are added in place.
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Velquor development"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  // A self-signed certificate acts as its own issuer. Its subject must therefore be complete
  // before it is copied into the issuer name.
  X509* signer = issuer != nullptr ? issuer : certificate.get();
  X509_set_issuer_name(certificate.get(), X509_get_subject_name(signer));

  // Extensions go in before signing, because the signature covers them.
  for (const auto& extension : extensions) {
    if (!add_extension(certificate.get(), signer, extension.nid, extension.value)) {
      return make_unexpected(openssl_error(fmt::format("extension {}", OBJ_nid2sn(extension.nid))));
    }
  }
  // Both callers pass issuer and issuer_key together or leave both null; mixing them would name
  // one signer and use the key of another.
  EVP_PKEY* signing_key = issuer_key != nullptr ? issuer_key : key;
  // Each signature is drawn afresh; a short one is signed again (see signature_full_width).
  for (int attempt = 0; attempt < 64; ++attempt) {
    if (X509_sign(certificate.get(), signing_key, EVP_sha256()) == 0) {
      return make_unexpected(openssl_error("X509_sign"));
    }
    if (signature_full_width(certificate.get())) return certificate;
  }
  return make_unexpected(std::string("X509_sign: no full-width signature in 64 attempts"));
}

// After load_or_make_authority succeeds, both members are set and belong together.
struct Authority {
  KeyPtr key;
  CertPtr certificate;
};

Result<Authority, std::string> load_or_make_authority(const std::filesystem::path& home) {
  Authority authority{read_key(home / "ca.key"), read_certificate(home / "ca.pem")};
  // The null tests come first because the calls after them need real objects. A null time means
  // now, and X509_cmp_time returns 0 for a date it cannot read, so such a certificate counts as
  // expired.
  if (authority.key && authority.certificate &&
      X509_check_private_key(authority.certificate.get(), authority.key.get()) == 1 &&
      X509_cmp_time(X509_get0_notAfter(authority.certificate.get()), nullptr) > 0 &&
      signature_full_width(authority.certificate.get())) {
    return authority;
  }
  // On a first run the failed reads have left entries in the queue, which would otherwise be
  // reported as the cause of a later error.
  ERR_clear_error();
  authority.key = new_key();
  if (!authority.key) return make_unexpected(openssl_error("key generation"));
  // pathlen:0 lets this authority sign server certificates but no further authorities beneath it.
  auto certificate = make_certificate(
      authority.key.get(), "Velquor dev service CA", 3650, nullptr, nullptr,
      {{NID_basic_constraints, "critical,CA:TRUE,pathlen:0"},
       {NID_key_usage, "critical,keyCertSign,cRLSign"},
       {NID_subject_key_identifier, "hash"}});
  if (!certificate) return make_unexpected(certificate.error());
  authority.certificate = std::move(*certificate);

  // std::function needs a copyable callable, which a lambda owning a unique_ptr is not, so the
  // writers borrow raw pointers while `authority` keeps ownership.
  EVP_PKEY* key = authority.key.get();
  X509* cert = authority.certificate.get();
  // If the process stops between the two writes, the new key no longer matches the old
  // certificate; the next run notices this and makes both again.
  if (auto ok = write_pem(home / "ca.key", true, [key](BIO* out) {
        return PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
      }); !ok) {
    return make_unexpected(ok.error());
  }
  if (auto ok = write_pem(home / "ca.pem", false, [cert](BIO* out) { return PEM_write_bio_X509(out, cert); });
      !ok) {
    return make_unexpected(ok.error());
  }
  return authority;
}

// Tests the stored pair against the current authority, whose certificate must not be null.
// X509_verify checks just the signature, so the dates and the host name are tested separately.
bool server_certificate_usable(const Authority& authority, const ServerCertificate& files) {
  KeyPtr key = read_key(files.private_key);
  CertPtr certificate = read_certificate(files.certificate);
  bool usable = key && certificate && X509_check_private_key(certificate.get(), key.get()) == 1 &&
                X509_verify(certificate.get(), X509_get0_pubkey(authority.certificate.get())) == 1 &&
                X509_cmp_time(X509_get0_notAfter(certificate.get()), nullptr) > 0 &&
                signature_full_width(certificate.get());
  // Certificates made before the address was also a DNS name are made again.
  usable = usable && X509_check_host(certificate.get(), "127.0.0.1", 0,
                                     X509_CHECK_FLAG_NEVER_CHECK_SUBJECT, nullptr) == 1;
  if (usable) {
    // A certificate with ten hours left passes the expiry test above but fails here, so a service
    // starting now does not soon run on an expired one.
    std::time_t tomorrow = std::time(nullptr) + day;
    usable = X509_cmp_time(X509_get0_notAfter(certificate.get()), &tomorrow) > 0;
  }
  // Missing files are normal here, so their errors are dropped.
  ERR_clear_error();
  return usable;
}

}  // namespace

Result<ServerCertificate, std::string> ensure_certificates(const std::filesystem::path& home) {
  std::error_code error;
  std::filesystem::create_directories(home, error);
  if (error) return make_unexpected(fmt::format("cannot create {}: {}", home.string(), error.message()));
  // The lock file lies in the home folder, which must exist by now. The lock is held until return,
  // so a second service waits and then finds the finished files.
  HomeLock lock(home);

  auto authority = load_or_make_authority(home);
  if (!authority) return make_unexpected(authority.error());

  ServerCertificate files{home / "server.pem", home / "server.key"};
  // The usual case on later starts: nothing is written and the files stay as they are.
  if (server_certificate_usable(*authority, files)) return files;

  // A renewed certificate gets a new key as well; the old one is not reused.
  KeyPtr key = new_key();
  if (!key) return make_unexpected(openssl_error("key generation"));
  // Browsers cap server certificates at 398 days.
  auto certificate = make_certificate(
      key.get(), "localhost", 397, authority->certificate.get(), authority->key.get(),
      {{NID_basic_constraints, "critical,CA:FALSE"},
       {NID_key_usage, "critical,digitalSignature"},
       {NID_ext_key_usage, "serverAuth"},
       // The address also as a DNS name: Windows' TLS (Schannel, through curl) matches the host
       // only against DNS names, so without it the Windows program could not reach 127.0.0.1.
       {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost,DNS:127.0.0.1"},
       {NID_subject_key_identifier, "hash"},
       {NID_authority_key_identifier, "keyid:always"}});
  if (!certificate) return make_unexpected(certificate.error());

  EVP_PKEY* raw_key = key.get();
  X509* cert = certificate->get();
  // The key goes first, as for the authority: a pair left half replaced fails the match test on
  // the next start and is made again.
  if (auto ok = write_pem(files.private_key, true, [raw_key](BIO* out) {
        return PEM_write_bio_PrivateKey(out, raw_key, nullptr, nullptr, 0, nullptr, nullptr);
      }); !ok) {
    return make_unexpected(ok.error());
  }
  if (auto ok = write_pem(files.certificate, false, [cert](BIO* out) { return PEM_write_bio_X509(out, cert); });
      !ok) {
    return make_unexpected(ok.error());
  }
  return files;
}

}  // namespace velquor::devservice
