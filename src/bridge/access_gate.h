#pragma once
// The access gate every page command passes before it reaches a module: a decision from the
// program's fixed access table, the command key, the caller's labels and the caller's class
// alone. The table never changes after start-up, so the gate takes no lock.
#include <optional>
#include <string_view>
#include <vector>

#include "context/access_table.h"
#include "context/caller_origin.h"

namespace velquor::bridge {

// The module and command parts of a "plugin:" key; nothing for an application command key.
struct CommandKey {
  std::string_view module;
  std::string_view command;
};
std::optional<CommandKey> split_command_key(std::string_view key);

struct AccessDecision {
  bool allowed = false;
  // The entries that granted the call; absent when the check was skipped (a local page calling an
  // application command while the application declares no permissions of its own).
  std::optional<std::vector<const context::AccessEntry*>> grants;  // entries of the table
};

// Whether the page in web view `webview` of window `window`, classified as caller, may call key.
AccessDecision check_gate(const context::AccessTable& table, std::string_view key, std::string_view window,
                          std::string_view webview, const context::CallerOrigin& caller);

}  // namespace velquor::bridge
