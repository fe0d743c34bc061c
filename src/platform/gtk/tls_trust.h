#pragma once
// One extra certificate authority that HTTPS pages of the web views may chain to, checked by the
// shell itself for the failing host instead of switching certificate checks off.
#include <cstdint>
#include <memory>
#include <string>

#include <gio/gio.h>

#include "base/result.h"

namespace velquor::platform::gtk {

class TlsTrust {
 public:
  // Reads the authority's certificate from a PEM file.
  static Result<TlsTrust, std::string> load(const std::string& pem_path);

  // Whether the server's certificate (with the chain it sent) is valid for host:port and leads to
  // this authority. Loop thread only.
  bool vouches_for(GTlsCertificate* certificate, const std::string& host, std::uint16_t port) const;

 private:
  explicit TlsTrust(std::string pem);
  GTlsCertificate* anchor() const;

  std::string pem_;
  // Made from pem_ at the first check: making a certificate loads GIO's TLS module, which start-up
  // does not otherwise need before the dashboard's first load (about 5 ms).
  mutable std::shared_ptr<GTlsCertificate> anchor_;
};

}  // namespace velquor::platform::gtk
