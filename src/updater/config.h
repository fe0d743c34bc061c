#pragma once
// The updater's configuration record: the "updater" entry of the application's module settings.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "base/url.h"

namespace velquor::updater {

enum class WindowsInstallMode { basic_ui, quiet, passive };

// "basicUi", "quiet" or "passive".
std::string_view install_mode_name(WindowsInstallMode mode);

struct WindowsConfig {
  std::vector<std::string> installer_args;  // passed to every installer
  WindowsInstallMode install_mode = WindowsInstallMode::passive;
};

struct UpdaterConfig {
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  std::vector<base::Url> endpoints;  // tried in this order
  std::string pubkey;                // base64 of the minisign public key file
  bool require_signed_version = false;
  bool allow_downgrades = false;
  std::optional<WindowsConfig> windows;
};

// Reads the configuration from a JSON value. Keys in camelCase or kebab-case, unknown keys
// ignored; errors in the JSON reader's wording ("missing field `pubkey`", "duplicate field `{}`",
// "unknown variant `{}`, expected one of `basicUi`, `quiet`, `passive`", type errors).
Result<UpdaterConfig, std::string> parse_updater_config(const Json& value);

// Same from JSON text; a field written twice in the text is a duplicate too.
Result<UpdaterConfig, std::string> parse_updater_config_text(std::string_view text);

}  // namespace velquor::updater
