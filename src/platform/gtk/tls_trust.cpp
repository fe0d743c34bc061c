/*
 * Loads one certificate as an anchor and verifies server certificates against it for a given host
 * and port.
 */
#include "platform/gtk/tls_trust.h"

namespace velquor::platform::gtk {

// Takes over the caller's reference. Copies of the object share it, and the last one to go
// releases it.
TlsTrust::TlsTrust(GTlsCertificate* anchor)
    : anchor_(anchor, [](GTlsCertificate* certificate) { g_object_unref(certificate); }) {}

Result<TlsTrust, std::string> TlsTrust::load(const std::string& pem_path) {
  GError* error = nullptr;
  GTlsCertificate* anchor = g_tls_certificate_new_from_file(pem_path.c_str(), &error);
  if (!anchor) {
    std::string text = "cannot read the trust anchor " + pem_path + ": " + (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return make_unexpected(text);
  }
  return TlsTrust(anchor);
}

bool TlsTrust::vouches_for(GTlsCertificate* certificate, const std::string& host, std::uint16_t port) const {
  if (!certificate || host.empty()) return false;
  GSocketConnectable* identity = g_network_address_new(host.c_str(), port);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the certificate-level check is exactly what is wanted here
  GTlsCertificateFlags problems = g_tls_certificate_verify(certificate, identity, anchor_.get());
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(identity);
  // Zero means that no check failed; a single problem flag, such as an expired date or a wrong
  // host, is enough to refuse.
  return problems == 0;
}

}  // namespace velquor::platform::gtk
