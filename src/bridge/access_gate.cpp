/*
 * Decides whether a page's command call goes ahead by asking the access table for grants. Two
 * cases pass without any: a local page calling an unprefixed command when the table has no
 * application manifest, and the channel-data fetch.
 */
#include "bridge/access_gate.h"

#include "bridge/scripts/init_script.h"

namespace velquor::bridge {
namespace {

constexpr std::string_view module_prefix = "plugin:";

}  // namespace

std::optional<CommandKey> split_command_key(std::string_view key) {
  if (!key.starts_with(module_prefix)) return std::nullopt;
  const std::string_view rest = key.substr(module_prefix.size());
  const auto bar = rest.find('|');
  if (bar == std::string_view::npos) return CommandKey{rest, {}};
  const std::string_view after = rest.substr(bar + 1);
  // "plugin:a|b|c" gives module "a" and command "b". Both are views into key, so its text must
  // outlive them.
  return CommandKey{rest.substr(0, bar), after.substr(0, after.find('|'))};
}

AccessDecision check_gate(const context::AccessTable& table, std::string_view key, std::string_view window,
                          std::string_view webview, const context::CallerOrigin& caller) {
  auto grants = table.check_access(key, window, webview, caller);
  const bool application_command = !key.starts_with(module_prefix);
  if (application_command && caller.kind == context::CallerOrigin::Kind::local && !table.app_manifest_present) {
    // Grants stay absent here even if the table matched.
    return {true, std::nullopt};
  }
  // The channel-data fetch carries answers to pages that may call nothing else.
  if (!grants && key != fetch_channel_data_command) return {false, std::nullopt};
  return {true, std::move(grants)};
}

}  // namespace velquor::bridge
