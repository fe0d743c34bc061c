#pragma once
// Turns grants of permissions (by identifier, through the modules' manifests) into the resolved
// access table that the gate reads.
#include <map>
#include <string>
#include <vector>

#include "base/result.h"
#include "context/access_table.h"
#include "context/manifest.h"

namespace velquor::context {

// Permissions given to windows and web views by label pattern, for one execution context.
struct Grant {
  std::vector<std::string> permissions;  // "module:identifier", e.g. "core:default"
  std::vector<std::string> windows;      // label patterns
  std::vector<std::string> webviews;     // label patterns
  EntryContext context;
};

// The program's one grant: the core, updater and process default sets, to window "main", local.
Grant program_grant();

// Expands every granted set down to its permissions and files each command under its key
// ("plugin:" + module without "core:" + "|" + command). The error names what cannot be resolved.
Result<AccessTable, std::string> resolve_access_table(
    const std::map<std::string, PermissionManifest>& manifests, const std::vector<Grant>& grants);

// "plugin:path|join" for command "join" of module "core:path".
std::string command_key(std::string_view module, std::string_view command);

}  // namespace velquor::context
