#pragma once
// Permission manifests: for every module command an allow- and a deny- permission, and the
// module's default set.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velquor::context {

struct PermissionGroup {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

struct PermissionDef {
  std::optional<std::uint64_t> version;
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<nlohmann::json>> scope_allow, scope_deny;
  std::optional<std::vector<std::string>> platforms;
};

struct PermissionManifest {
  std::optional<PermissionGroup> default_set;
  std::map<std::string, PermissionDef> permissions;
  std::map<std::string, PermissionGroup> sets;
  std::optional<nlohmann::json> global_scope_schema;
};

// The twelve manifests of the program, keyed by module name ("core", "core:app", ..., "process",
// "updater").
std::map<std::string, PermissionManifest> program_manifests();

}  // namespace velquor::context
