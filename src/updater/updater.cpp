#include "updater/updater.h"

#include "base/http_header.h"
#include "os/folders.h"

namespace velquor::updater {

Result<void, UpdaterError> UpdaterBuilder::add_header(std::string_view name, std::string_view value) {
  if (!base::is_valid_header_name(name)) return make_unexpected(UpdaterError::header_name_invalid());
  if (!base::is_valid_header_value(value)) return make_unexpected(UpdaterError::header_value_invalid());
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
  static_cast<UpdaterSettings&>(updater) = *this;
  updater.endpoints = endpoints ? *endpoints : config.endpoints;
  if (updater.endpoints.empty()) return make_unexpected(UpdaterError::no_endpoints());
  updater.arch = platform.arch.empty() ? "x86_64" : platform.arch;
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

UpdaterBuilder derive_builder(const UpdaterState& state, const UpdaterApp& app) {
  UpdaterBuilder builder;
  builder.product_name = app.product_name;
  builder.current_version = app.current_version;
  builder.config = state.config;
  builder.platform = state.platform;
  if (state.config.windows) builder.installer_args = state.config.windows->installer_args;
  builder.headers = state.headers;
  builder.target = state.target;
  builder.arguments = app.arguments;
  builder.version_comparator = state.version_comparator;
  if (!builder.version_comparator && state.config.allow_downgrades) {
    builder.version_comparator = offer_any_other_version();
  }
  builder.timeout = state.timeout;
  builder.proxy = state.proxy;
  builder.no_proxy = state.no_proxy;
  builder.on_before_exit = state.on_before_exit;
  builder.configure_client = state.configure_client;
  return builder;
}

VersionComparator offer_any_other_version() {
  return [](const base::Version& current, const ReleaseInfo& release) {
    return release.version != current;
  };
}

}  // namespace velquor::updater
