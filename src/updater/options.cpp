/*
 * Parses the configuration, applies the caller's options to it and moves both into the updater's
 * state. A parse error or a refused endpoint returns before any option is applied.
 */
#include "updater/options.h"

namespace velquor::updater {

Result<UpdaterState, UpdaterError> set_up_updater(const Json& config_json, UpdaterOptions options,
                                                  UpdaterTarget platform) {
  auto config = parse_updater_config(config_json);
  if (!config) return make_unexpected(UpdaterError::of(UpdaterErrorKind::json, config.error()));
  if (!config->dangerous_insecure_transport_protocol) {
    // One endpoint with a scheme other than "https" fails the whole set-up, unless the
    // configuration allows insecure transport.
    for (const auto& endpoint : config->endpoints) {
      if (endpoint.scheme != "https") return make_unexpected(UpdaterError::insecure_endpoint());
    }
  }
  if (options.pubkey) config->pubkey = std::move(*options.pubkey);
  // Without a windows section there is no list to extend, so the caller's installer arguments have
  // no effect; with one they follow the configured arguments.
  if (config->windows) {
    auto& args = config->windows->installer_args;
    args.insert(args.end(), options.installer_args.begin(), options.installer_args.end());
  }
  UpdaterState state;
  state.config = std::move(*config);
  state.platform = std::move(platform);
  state.target = std::move(options.target);
  state.version_comparator = std::move(options.version_comparator);
  state.headers = std::move(options.headers);
  state.timeout = options.timeout;
  state.proxy = std::move(options.proxy);
  state.no_proxy = options.no_proxy;
  state.on_before_exit = std::move(options.on_before_exit);
  state.configure_client = std::move(options.configure_client);
  return state;
}

}  // namespace velquor::updater
