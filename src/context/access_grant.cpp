/*
 * Resolves grants into lists of entries per command key. For each grant, references are split into
 * module and identifier, sets are expanded recursively down to single permissions, label patterns
 * are compiled, and a copy of the resulting entry is filed under each command those permissions
 * allow or deny. The first error in any step ends the resolution, so the caller gets a complete
 * table or a message, not a partial table.
 */
#include "context/access_grant.h"

#include <set>
#include <utility>

#include <fmt/format.h>

namespace velquor::context {
namespace {

using Manifests = std::map<std::string, PermissionManifest>;
// A permission of one module: (module, permission identifier).
using PermissionRef = std::pair<std::string, std::string>;

// Sets name each other ("core:default" holds "core:path:default"); real data nests two deep.
constexpr int max_set_depth = 16;

// "core:path:default" names set "default" of module "core:path".
Result<PermissionRef, std::string> split_reference(std::string_view reference) {
  // The last colon divides, since module names can contain colons themselves. "default",
  // ":default" and "core:" are all refused, so both parts of a reference are non-empty.
  auto colon = reference.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == reference.size()) {
    return make_unexpected(fmt::format("permission \"{}\" names no module", reference));
  }
  return PermissionRef{std::string(reference.substr(0, colon)),
                       std::string(reference.substr(colon + 1))};
}

const PermissionGroup* find_set(const PermissionManifest& manifest, const std::string& id) {
  // The default set is tried first and hides an entry of `sets` with the same identifier. The
  // returned pointer refers into the manifest and lives only as long as it does.
  if (manifest.default_set && manifest.default_set->identifier == id) return &*manifest.default_set;
  auto it = manifest.sets.find(id);
  return it == manifest.sets.end() ? nullptr : &it->second;
}

Result<void, std::string> expand(const Manifests& manifests, const PermissionRef& ref, int depth,
                                  std::vector<PermissionRef>& out) {
  // Sets that contain each other would recurse without end; this limit turns such a cycle into an
  // error. A granted reference starts at depth 0, so depth 16 is still expanded and 17 fails.
  if (depth > max_set_depth) {
    return make_unexpected(fmt::format("permission set \"{}:{}\" nests too deeply", ref.first, ref.second));
  }
  auto module = manifests.find(ref.first);
  if (module == manifests.end()) {
    return make_unexpected(fmt::format("no permission manifest for module \"{}\"", ref.first));
  }
  // Sets are looked up before single permissions, so an identifier used for both means the set.
  if (const auto* set = find_set(module->second, ref.second)) {
    for (const auto& member : set->members) {
      // A member without a colon belongs to the set's own module; one with a colon names its
      // module in full.
      PermissionRef next{ref.first, member};
      if (member.find(':') != std::string::npos) {
        auto split = split_reference(member);
        if (!split) return make_unexpected(split.error());
        next = *split;
      }
      if (auto ok = expand(manifests, next, depth + 1, out); !ok) return ok;
    }
    return {};
  }
  if (module->second.permissions.count(ref.second) == 0) {
    return make_unexpected(fmt::format("unknown permission \"{}:{}\"", ref.first, ref.second));
  }
  // The same permission may be appended more than once here; resolve_access_table drops the
  // repeats.
  out.push_back(ref);
  return {};
}

Result<std::vector<base::LabelPattern>, std::string> compile_all(const std::vector<std::string>& sources) {
  std::vector<base::LabelPattern> patterns;
  for (const auto& source : sources) {
    auto pattern = base::LabelPattern::compile(source);
    if (!pattern) return make_unexpected(pattern.error());
    patterns.push_back(std::move(*pattern));
  }
  return patterns;
}

}  // namespace

std::string command_key(std::string_view module, std::string_view command) {
  if (module.starts_with("core:")) module.remove_prefix(5);
  return fmt::format("plugin:{}|{}", module, command);
}

Grant program_grant() {
  // The web view list is empty, so access rests on the window label: any web view in window "main"
  // matches. The default EntryContext is local.
  return {{"core:default", "updater:default", "process:default"}, {"main"}, {}, EntryContext{}};
}

Result<AccessTable, std::string> resolve_access_table(const Manifests& manifests,
                                                      const std::vector<Grant>& grants) {
  AccessTable table;
  for (const auto& grant : grants) {
    std::vector<PermissionRef> permissions;
    for (const auto& reference : grant.permissions) {
      auto ref = split_reference(reference);
      if (!ref) return make_unexpected(ref.error());
      if (auto ok = expand(manifests, *ref, 0, permissions); !ok) return make_unexpected(ok.error());
    }

    AccessEntry entry;
    auto windows = compile_all(grant.windows);
    if (!windows) return make_unexpected(windows.error());
    auto webviews = compile_all(grant.webviews);
    if (!webviews) return make_unexpected(webviews.error());
    entry.windows = std::move(*windows);
    entry.webviews = std::move(*webviews);
    entry.context = grant.context;

    // A permission reached twice through different sets grants once.
    std::set<PermissionRef> seen;
    // `seen` starts empty for each grant, so a permission held by two grants still files two
    // entries, each with its own labels and context.
    for (const auto& ref : permissions) {
      if (!seen.insert(ref).second) continue;
      // Neither at() can throw, because expand only emits references it has found in these
      // manifests.
      const auto& permission = manifests.at(ref.first).permissions.at(ref.second);
      for (const auto& command : permission.allowed_commands) {
        table.allowed[command_key(ref.first, command)].push_back(entry);
      }
      for (const auto& command : permission.denied_commands) {
        // The entry carries its label patterns here too, but check_access compares only the
        // context of a denial.
        table.denied[command_key(ref.first, command)].push_back(entry);
      }
    }
  }
  return table;
}

}  // namespace velquor::context
