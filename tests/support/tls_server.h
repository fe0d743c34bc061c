#pragma once
// A real HTTPS server on 127.0.0.1 for tests, with a certificate authority generated for this run.
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

namespace velquor::test_support {

// PEM of the run's certificate authority, which signed the server's 127.0.0.1 certificate.
const std::string& test_ca_pem();
// The same PEM in a file (removed when the process ends), for clients that take a path.
const std::filesystem::path& test_ca_file();

class TlsServer {
 public:
  // Binds 127.0.0.1 on an ephemeral port; nothing is served before start().
  TlsServer();
  ~TlsServer();  // stops and joins
  TlsServer(const TlsServer&) = delete;
  TlsServer& operator=(const TlsServer&) = delete;

  // Register handlers here before start().
  httplib::Server& routes() { return server_; }
  void start();
  void stop();

  int port() const { return port_; }
  // "https://127.0.0.1:<port>" followed by path.
  std::string url(std::string_view path = "/") const;

 private:
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

// An https address on 127.0.0.1 where nothing listens, so a connection is refused.
std::string refused_url(std::string_view path = "/");

}  // namespace velquor::test_support
