// The "path" module: base directories and path text, in the platform profile's convention.
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "bridge/args.h"
#include "bridge/command_table.h"
#include "bridge/scripts/init_script.h"
#include "bridge/webview_bridge.h"
#include "modules/core/base_directory.h"
#include "modules/core/command_support.h"
#include "modules/core/modules.h"
#include "modules/core/path_text.h"

namespace velquor::modules::core {
namespace {

using runtime::Invocation;

// Uses the overload with an error code, so a working directory that was deleted or cannot be read
// becomes a rejected call instead of an exception.
Result<std::string, runtime::ShellError> current_dir() {
  std::error_code error;
  auto folder = std::filesystem::current_path(error);
  if (error) return make_unexpected(runtime::ShellError::current_dir(error.message()));
  return folder.string();
}

// Answers with a base directory, optionally extended by "path". The code is checked before "path"
// is read, so a call wrong in both is rejected for its directory.
void resolve_directory(const runtime::AppHandle& app, PathStyle style, Invocation& invocation) {
  bridge::Args args(invocation, "resolve_directory");
  auto code = take(invocation, args.required<std::uint32_t>("directory"));
  if (!code) return;
  auto directory = base_directory_from_code(*code);
  if (!directory) {
    return invocation.resolver.reject_text(args.invalid(
        "directory", fmt::format("invalid value: integer `{}`, expected a base directory code from 1 to 23",
                                 *code)));
  }
  auto path = take(invocation, args.optional<std::string>("path"));
  if (!path) return;
  auto base = base_directory_path(*directory, app.context().config.identifier);
  // Appends only when the base was found and a path was given; a failed base goes on to reply as
  // an error. Since push lets an absolute path win, such a "path" replaces the base entirely.
  if (base && *path) *base = push(*base, **path, style);
  reply(invocation, base);
}

void resolve_paths(PathStyle style, Invocation& invocation) {
  bridge::Args args(invocation, "resolve");
  auto paths = take(invocation, args.required<std::vector<std::string>>("paths"));
  if (!paths) return;
  // Asked for on each call, because the working directory of the process can change. It is needed
  // even when the paths turn out to be absolute, so failing to get it rejects the call.
  auto base = current_dir();
  if (!base) return invocation.resolver.reject_text(base.error().text);
  invocation.resolver.resolve(resolve(*base, *paths, style));
}

// A command of one text argument "path" answered by a text operation.
template <class Operation>
bridge::Command on_path(std::string command, PathStyle style, Operation operation) {
  // Keeps its own copies of the name, style and operation, as the handler outlives this call. The
  // name is used for reporting argument errors.
  return [command = std::move(command), style, operation](Invocation& invocation) {
    bridge::Args args(invocation, command);
    auto path = take(invocation, args.required<std::string>("path"));
    if (!path) return;
    // Operations return a result, so one that fails, such as dirname of a root, reaches the page
    // as a rejection.
    reply(invocation, Result<Json, runtime::ShellError>(operation(*path, style)));
  };
}

// The handlers capture style by value and keep no state between calls.
bridge::CommandList path_commands(const runtime::AppHandle& app, PathStyle style) {
  return {
      {"resolve_directory", [app, style](Invocation& inv) { resolve_directory(app, style, inv); }},
      {"resolve", [style](Invocation& inv) { resolve_paths(style, inv); }},
      {"normalize", on_path("normalize", style,
                            [](const std::string& path, PathStyle s) -> Result<Json, runtime::ShellError> {
                              return Json(normalize(path, s));
                            })},
      {"join",
       [style](Invocation& inv) {
         bridge::Args args(inv, "join");
         auto paths = take(inv, args.required<std::vector<std::string>>("paths"));
         // An empty list is accepted and answers ".".
         if (paths) inv.resolver.resolve(join(*paths, style));
       }},
      {"dirname", on_path("dirname", style,
                          [](const std::string& path, PathStyle s) -> Result<Json, runtime::ShellError> {
                            return dirname(path, s);
                          })},
      {"extname", on_path("extname", style,
                          [](const std::string& path, PathStyle s) -> Result<Json, runtime::ShellError> {
                            return extname(path, s);
                          })},
      {"basename",
       [style](Invocation& inv) {
         // Written out instead of using on_path because it reads a second argument.
         bridge::Args args(inv, "basename");
         auto path = take(inv, args.required<std::string>("path"));
         if (!path) return;
         auto ext = take(inv, args.optional<std::string>("ext"));
         // Only a wrongly typed "ext" stops here; one left out is passed on as empty and strips
         // nothing.
         if (!ext) return;
         reply(inv, basename(*path, style, *ext));
       }},
      {"is_absolute", on_path("is_absolute", style,
                              [](const std::string& path, PathStyle s) -> Result<Json, runtime::ShellError> {
                                return Json(is_absolute(path, s));
                              })},
  };
}

}  // namespace

runtime::Module path_module(const platform::PlatformProfile& profile) {
  // The style is settled once from the profile, so the commands of this module all treat
  // separators alike.
  const PathStyle style = path_style_for(profile.path_separator);
  auto module = bridge::make_module(
      "path", [style](const runtime::AppHandle& app) { return path_commands(app, style); });
  // Made from the same profile as the style, which keeps the script in the page and the native
  // commands to one convention.
  module.page_script = bridge::path_module_script(bridge::script_profile(profile));
  return module;
}

}  // namespace velquor::modules::core
