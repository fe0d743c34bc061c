#include "updater/client_setup.h"

#include <fmt/format.h>

namespace velquor::updater {

Result<HttpClient, UpdaterError> make_updater_client(const Updater& updater) {
  const UpdaterSettings& fixed = *updater.settings;
  HttpClientSettings settings;
  settings.accept_invalid_certs = fixed.config.dangerous_accept_invalid_certs;
  settings.accept_invalid_hostnames = fixed.config.dangerous_accept_invalid_hostnames;
  settings.timeout = updater.timeout;
  settings.no_proxy = fixed.options.no_proxy;
  if (!fixed.options.no_proxy) settings.proxy = updater.proxy;
  if (updater.trace) {
    settings.report_route = [trace = updater.trace](std::string_view host, std::string_view route) {
      trace(fmt::format("request to {}: {}", host, route));
    };
  }
  if (fixed.options.configure_client) fixed.options.configure_client(settings);
  auto client = HttpClient::build(std::move(settings));
  if (!client) return make_unexpected(UpdaterError::of(UpdaterErrorKind::http, client.error()));
  return std::move(*client);
}

}  // namespace velquor::updater
