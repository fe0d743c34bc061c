/*
 * Generates the permission manifests from one static table of modules. Each table row lists a
 * module's commands and the permissions in its default set; manifest_of expands every command into
 * an allow and a deny permission and copies the default set across. program_manifests collects the
 * results by module name, and make_context passes them to the access table. Command names use
 * underscores and permission identifiers use hyphens, so both sides must go through the same
 * conversion to meet.
 */
#include "context/manifest.h"

#include <string_view>

namespace velquor::context {
namespace {

// One row of the table. A command missing from commands gets no permission at all, while one
// missing from default_set still has its permissions but is not part of the module's default.
struct ModuleCommands {
  const char* module;
  std::vector<std::string_view> commands;
  std::vector<std::string> default_set;  // permission identifiers, in order
};

// Turns a command name into the tail of a permission identifier: "remove_at" becomes "remove-at".
// Other characters pass through unchanged.
std::string with_hyphens(std::string_view command) {
  std::string out(command);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

// "allow-x" for each command x, in the given order.
std::vector<std::string> allow_all(const std::vector<std::string_view>& commands) {
  std::vector<std::string> out;
  // Uses the same prefix and conversion as manifest_of, so "set_icon" gives "allow-set-icon", the
  // very key under which the permission is stored.
  for (auto command : commands) out.push_back("allow-" + with_hyphens(command));
  return out;
}

// The table is built once, on the first call, and lives until the program ends. Its string views
// point at string literals, so they stay valid as long as the table does.
const std::vector<ModuleCommands>& module_table() {
  static const std::vector<ModuleCommands> table = [] {
    std::vector<ModuleCommands> t;
    // This row has no commands of its own, so its manifest holds no permissions. Its default set
    // names the default sets of the nine "core:" modules below, with the module name in front of
    // "default".
    t.push_back({"core",
                 {},
                 {"core:path:default", "core:event:default", "core:window:default",
                  "core:webview:default", "core:app:default", "core:image:default",
                  "core:resources:default", "core:menu:default", "core:tray:default"}});
    // Half of these commands are outside the default set, among them exit, app_hide, set_app_theme
    // and remove_data_store. They need a grant beyond the module's default.
    t.push_back({"core:app",
                 {"app_hide", "app_show", "bundle_type", "default_window_icon", "exit",
                  "fetch_data_store_identifiers", "identifier", "name", "register_listener",
                  "remove_data_store", "remove_listener", "set_app_theme", "set_dock_visibility",
                  "supports_multiple_windows", "shell_version", "version"},
                 {"allow-version", "allow-name", "allow-shell-version", "allow-identifier",
                  "allow-bundle-type", "allow-register-listener", "allow-remove-listener",
                  "allow-supports-multiple-windows"}});
    // The hand-written identifiers must be spelled with hyphens: "allow-emit-to" stands for the
    // command emit_to. An underscore here would name a permission the manifest does not contain.
    t.push_back({"core:event",
                 {"emit", "emit_to", "listen", "unlisten"},
                 {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}});
    t.push_back({"core:image",
                 {"from_bytes", "from_path", "new", "rgba", "size"},
                 {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}});
    // The default set covers every command of this module, in an order of its own. A command added
    // to the first list must be added to the second as well if it is to be on by default.
    t.push_back({"core:menu",
                 {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items",
                  "new", "popup", "prepend", "remove", "remove_at", "set_accelerator",
                  "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
                  "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                  "set_text", "text"},
                 allow_all({"new", "append", "prepend", "insert", "remove", "remove_at", "items",
                            "get", "popup", "create_default", "set_as_app_menu",
                            "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled",
                            "set_accelerator", "set_as_windows_menu_for_nsapp",
                            "set_as_help_menu_for_nsapp", "is_checked", "set_checked",
                            "set_icon"})});
    t.push_back({"core:path",
                 {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                  "resolve_directory"},
                 {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join",
                  "allow-dirname", "allow-extname", "allow-basename", "allow-is-absolute"}});
    t.push_back({"core:resources", {"close"}, {"allow-close"}});
    // Here too the two lists hold the same commands in different orders.
    t.push_back({"core:tray",
                 {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
                  "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
                  "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
                 allow_all({"new", "get_by_id", "remove_by_id", "set_icon", "set_menu",
                            "set_tooltip", "set_title", "set_visible", "set_temp_dir_path",
                            "set_icon_as_template", "set_icon_with_as_template",
                            "set_show_menu_on_left_click"})});
    // Only four commands are on by default: three queries and internal_toggle_devtools. Those that
    // create, close, move or resize a web view, or clear its browsing data, are left out.
    t.push_back({"core:webview",
                 {"clear_all_browsing_data", "create_webview", "create_webview_window",
                  "get_all_webviews", "internal_toggle_devtools", "print", "reparent",
                  "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus",
                  "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
                  "webview_hide", "webview_position", "webview_show", "webview_size"},
                 {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                  "allow-internal-toggle-devtools"}});
    // The default set holds the queries plus internal_toggle_maximize. Commands that change a
    // window, such as close, set_title and start_dragging, have permissions but must be granted
    // separately.
    t.push_back({"core:window",
                 {"activity_name", "available_monitors", "center", "close", "create",
                  "current_monitor", "cursor_position", "destroy", "get_all_windows", "hide",
                  "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
                  "is_closable", "is_decorated", "is_enabled", "is_focused", "is_fullscreen",
                  "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
                  "is_resizable", "is_visible", "maximize", "minimize", "monitor_from_point",
                  "outer_position", "outer_size", "primary_monitor", "request_user_attention",
                  "scale_factor", "scene_identifier", "set_always_on_bottom", "set_always_on_top",
                  "set_background_color", "set_badge_count", "set_badge_label", "set_closable",
                  "set_content_protected", "set_cursor_grab", "set_cursor_icon",
                  "set_cursor_position", "set_cursor_visible", "set_decorations", "set_effects",
                  "set_enabled", "set_focus", "set_focusable", "set_fullscreen",
                  "set_fullscreen_on_monitor", "set_icon", "set_ignore_cursor_events",
                  "set_max_size", "set_maximizable", "set_min_size", "set_minimizable",
                  "set_overlay_icon", "set_position", "set_progress_bar", "set_resizable",
                  "set_shadow", "set_simple_fullscreen", "set_size", "set_size_constraints",
                  "set_skip_taskbar", "set_theme", "set_title", "set_title_bar_style",
                  "set_visible_on_all_workspaces", "show", "start_dragging",
                  "start_resize_dragging", "theme", "title", "toggle_maximize", "unmaximize",
                  "unminimize"},
                 allow_all({"get_all_windows", "scale_factor", "inner_position", "outer_position",
                            "inner_size", "outer_size", "is_fullscreen", "is_minimized",
                            "is_maximized", "is_focused", "is_decorated", "is_resizable",
                            "is_maximizable", "is_minimizable", "is_closable", "is_visible",
                            "is_enabled", "title", "current_monitor", "primary_monitor",
                            "monitor_from_point", "available_monitors", "cursor_position",
                            "theme", "is_always_on_top", "activity_name", "scene_identifier",
                            "internal_toggle_maximize"})});
    // core:app also has an exit command, so "allow-exit" exists in both manifests. They stay apart
    // because each manifest is keyed by its module, and only this module puts it in the default
    // set.
    t.push_back({"process", {"exit", "restart"}, {"allow-exit", "allow-restart"}});
    t.push_back({"updater",
                 {"check", "download", "download_and_install", "install"},
                 {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}});
    return t;
  }();
  return table;
}

// Expands one row. For "emit_to" it stores "allow-emit-to", which allows emit_to, and
// "deny-emit-to", which denies it. The commands inside keep their underscores; only the
// identifiers are hyphenated.
PermissionManifest manifest_of(const ModuleCommands& module) {
  PermissionManifest manifest;
  for (auto command : module.commands) {
    PermissionDef allow;
    allow.identifier = "allow-" + with_hyphens(command);
    allow.allowed_commands = {std::string(command)};
    // emplace keeps an existing entry, so a command listed twice in a row still yields a single
    // pair of permissions.
    manifest.permissions.emplace(allow.identifier, allow);

    PermissionDef deny;
    deny.identifier = "deny-" + with_hyphens(command);
    deny.denied_commands = {std::string(command)};
    manifest.permissions.emplace(deny.identifier, deny);
  }
  // The set's members are only names at this point. Nothing here checks that they match a
  // permission in the manifest.
  PermissionGroup set{"default", "", {}};
  set.members = module.default_set;
  manifest.default_set = std::move(set);
  return manifest;
}

}  // namespace

std::map<std::string, PermissionManifest> program_manifests() {
  std::map<std::string, PermissionManifest> manifests;
  // Each call builds a new map from the shared table, so the caller may change its copy freely.
  // Should two rows share a module name, the first would win.
  for (const auto& module : module_table()) manifests.emplace(module.module, manifest_of(module));
  return manifests;
}

}  // namespace velquor::context
