#include "support/tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace velquor::test_support {
namespace {

// Throws, so a failed step ends the set-up before a null pointer or an unsigned certificate is
// used.
void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate set-up failed: ") + what);
}

// value is in OpenSSL's configuration syntax, such as "critical,CA:TRUE". The context names the
// subject and issuer from which "hash" and "keyid:always" take their key identifiers.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  require(ext != nullptr, value);
  // The certificate gets its own copy, appended at the end (-1), so ext still has to be freed
  // here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// issuer == nullptr makes a self-signed certificate authority.
X509* make_certificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                       long serial) {
  X509* cert = X509_new();
  require(cert != nullptr, "X509_new");
  // Versions count from zero: 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from an hour ago, so a slightly slow clock still accepts it, until 30 days ahead.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 30L * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(common_name), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert;
  // The subject identifier goes in first, because a self-signed certificate is its own issuer and
  // the authority identifier is then read from it.
  add_extension(cert, signer, NID_subject_key_identifier, "hash");
  add_extension(cert, signer, NID_authority_key_identifier, "keyid:always");
  if (issuer == nullptr) {
    add_extension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_extension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    add_extension(cert, signer, NID_key_usage, "critical,digitalSignature");
    add_extension(cert, signer, NID_ext_key_usage, "serverAuth");
    // Clients compare an address in the URL with this IP entry, not with the common name.
    add_extension(cert, signer, NID_subject_alt_name, "IP:127.0.0.1");
  }
  // Signed last, because the signature covers the fields and extensions set above. X509_sign
  // returns the signature's size, hence the test for more than zero.
  require(X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256()) > 0, "X509_sign");
  return cert;
}

std::string to_pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data = nullptr;
  // data points into the BIO's own buffer, so the text is copied before BIO_free.
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return pem;
}

// Made once per test process; the keys and certificates live as long as the process.
struct Authority {
  EVP_PKEY* ca_key = nullptr;
  X509* ca_cert = nullptr;
  EVP_PKEY* server_key = nullptr;
  X509* server_cert = nullptr;
  std::string ca_pem;
  std::filesystem::path ca_file;

  Authority() {
    ca_key = EVP_EC_gen("P-256");
    server_key = EVP_EC_gen("P-256");
    require(ca_key && server_key, "EVP_EC_gen");
    ca_cert = make_certificate(ca_key, "Velquor Test Authority", nullptr, nullptr, 1);
    server_cert = make_certificate(server_key, "127.0.0.1", ca_cert, ca_key, 2);
    ca_pem = to_pem(ca_cert);
    // The process id keeps test processes running side by side from overwriting each other's file.
    ca_file = std::filesystem::temp_directory_path() /
              ("velquor-test-ca-" + std::to_string(::getpid()) + ".pem");
    std::ofstream(ca_file, std::ios::binary) << ca_pem;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove(authority().ca_file, ignored);
    });
  }

  // A function-local static: made on first use, and once even when several threads ask together.
  static Authority& authority() {
    static Authority made;
    return made;
  }
};

}  // namespace

const std::string& test_ca_pem() { return Authority::authority().ca_pem; }
const std::filesystem::path& test_ca_file() { return Authority::authority().ca_file; }

TlsServer::TlsServer()
    : server_(Authority::authority().server_cert, Authority::authority().server_key) {
  // Binding here rather than in start() lets url() give the final port while handlers are still
  // being registered.
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the test server could not bind 127.0.0.1");
}

TlsServer::~TlsServer() { stop(); }

// listen_after_bind blocks its thread until stop(). Waiting for is_running matters because
// httplib's stop() does nothing to a server that is not yet running, and the join after it would
// then hang.
void TlsServer::start() {
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TlsServer::stop() {
  // Stopping comes before the join, since it is what makes the thread's function return. A
  // repeated call, as from the destructor, finds nothing joinable.
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string TlsServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string refused_url(std::string_view path) {
  const int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port at bind; getsockname then writes the choice back
  // into address in network byte order, which ntohs converts for the URL.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(sock);  // bound but never listening: the port now refuses connections
  return "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + std::string(path);
}

}  // namespace velquor::test_support
