#include "updater/client_setup.h"

namespace velquor::updater {

Result<HttpClient, UpdaterError> make_updater_client(const ClientChoice& choice) {
  HttpClientSettings settings;
  settings.accept_invalid_certs = choice.config.dangerous_accept_invalid_certs;
  settings.accept_invalid_hostnames = choice.config.dangerous_accept_invalid_hostnames;
  settings.timeout = choice.timeout;
  settings.no_proxy = choice.no_proxy;
  if (!choice.no_proxy) settings.proxy = choice.proxy;
  if (choice.configure_client) choice.configure_client(settings);
  auto client = HttpClient::build(std::move(settings));
  if (!client) return make_unexpected(UpdaterError::of(UpdaterErrorKind::http, client.error()));
  return std::move(*client);
}

}  // namespace velquor::updater
