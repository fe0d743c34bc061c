#include "platform/gtk/tls_trust.h"

namespace velquor::platform::gtk {
namespace {

// A certificate in PEM form, checked without parsing it (which would load the TLS module).
bool looks_like_pem_certificate(const std::string& text) {
  return text.find("-----BEGIN CERTIFICATE-----") != std::string::npos;
}

}  // namespace

TlsTrust::TlsTrust(std::string pem) : pem_(std::move(pem)) {}

Result<TlsTrust, std::string> TlsTrust::load(const std::string& pem_path) {
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(pem_path.c_str(), &contents, &length, &error)) {
    std::string text = "cannot read the trust anchor " + pem_path + ": " + (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return make_unexpected(text);
  }
  std::string pem(contents, length);
  g_free(contents);
  if (!looks_like_pem_certificate(pem)) {
    return make_unexpected("cannot read the trust anchor " + pem_path + ": no PEM certificate in it");
  }
  return TlsTrust(std::move(pem));
}

GTlsCertificate* TlsTrust::anchor() const {
  if (!anchor_) {
    GError* error = nullptr;
    GTlsCertificate* made = g_tls_certificate_new_from_pem(pem_.c_str(), static_cast<gssize>(pem_.size()), &error);
    if (made) anchor_.reset(made, [](GTlsCertificate* certificate) { g_object_unref(certificate); });
    // It looked like a certificate when the program started; said, so that no certificate it was
    // meant to vouch for is refused without a word.
    if (error) {
      g_log("velquor-gtk", G_LOG_LEVEL_WARNING, "the trust anchor cannot be read: %s", error->message);
      g_error_free(error);
    }
  }
  return anchor_.get();
}

bool TlsTrust::vouches_for(GTlsCertificate* certificate, const std::string& host, std::uint16_t port) const {
  GTlsCertificate* authority = anchor();
  if (!certificate || host.empty() || !authority) return false;
  GSocketConnectable* identity = g_network_address_new(host.c_str(), port);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the certificate-level check is exactly what is wanted here
  GTlsCertificateFlags problems = g_tls_certificate_verify(certificate, identity, authority);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(identity);
  return problems == 0;
}

}  // namespace velquor::platform::gtk
