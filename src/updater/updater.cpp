/*
 * Turns the shared settings and one caller's changes into a complete Updater. derive_builder
 * copies the settings' defaults into a builder, the setters and add_header change those copies,
 * and build settles what is still open: endpoints, architecture and paths. The shared settings are
 * only read, so one use cannot affect another.
 */
#include "updater/updater.h"

#include "base/http_header.h"
#include "os/folders.h"

namespace velquor::updater {

Result<void, UpdaterError> check_header(std::string_view name, std::string_view value) {
  if (!base::is_valid_header_name(name)) return make_unexpected(UpdaterError::header_name_invalid());
  if (!base::is_valid_header_value(value)) return make_unexpected(UpdaterError::header_value_invalid());
  return {};
}

Result<void, UpdaterError> UpdaterBuilder::add_header(std::string_view name, std::string_view value) {
  // A refused pair returns before the map is touched, so earlier values of that name stay.
  if (auto checked = check_header(name, value); !checked) return checked;
  headers.replace(std::string(name), std::string(value));
  return {};
}

UpdaterBuilder& UpdaterBuilder::set_timeout(std::chrono::milliseconds value) {
  timeout = value;
  return *this;
}

UpdaterBuilder& UpdaterBuilder::set_proxy(std::string proxy_url) {
  proxy = std::move(proxy_url);
  return *this;
}

UpdaterBuilder& UpdaterBuilder::set_target(std::string value) {
  target = std::move(value);
  return *this;
}

Result<Updater, UpdaterError> UpdaterBuilder::build() const {
  Updater updater;
  // Copies the UpdaterUse part alone; the builder's own two optionals are resolved below.
  static_cast<UpdaterUse&>(updater) = *this;
  // An empty list given by the caller does not fall back to the configured one: it ends in the
  // no-endpoints error.
  updater.endpoints = endpoints ? *endpoints : settings->config.endpoints;
  if (updater.endpoints.empty()) return make_unexpected(UpdaterError::no_endpoints());
  updater.arch = settings->platform.arch.empty() ? "x86_64" : settings->platform.arch;
  if (executable_path) {
    updater.executable_path = *executable_path;
  } else {
    auto running = os::executable_path();
    if (!running) return make_unexpected(UpdaterError::of(UpdaterErrorKind::io, running.error()));
    updater.executable_path = std::move(*running);
  }
  // A bare name or a root has no folder to extract into.
  auto parent = updater.executable_path.parent_path();
  if (parent.empty() || parent == updater.executable_path) {
    return make_unexpected(UpdaterError::no_extract_path());
  }
  updater.extract_path = std::move(parent);
  return updater;
}

UpdaterBuilder derive_builder(std::shared_ptr<const UpdaterSettings> settings) {
  UpdaterBuilder builder;
  builder.headers = settings->options.headers;
  builder.timeout = settings->options.timeout;
  builder.proxy = settings->options.proxy;
  builder.target = settings->options.target;
  // Moved last, because the lines above still read through this pointer.
  builder.settings = std::move(settings);
  return builder;
}

}  // namespace velquor::updater
