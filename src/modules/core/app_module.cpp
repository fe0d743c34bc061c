// The "app" module: what the application says about itself. Listener registration for
// application-level events is not offered here, so those commands are left to dispatch's
// "not found" answer.
#include "bridge/command_table.h"
#include "modules/core/bundle_type.h"
#include "modules/core/modules.h"

namespace velquor::modules::core {
namespace {

// The version of the application runtime this program is built on.
constexpr std::string_view shell_platform_version = "2.9.0";

// The answer never changes: its JSON text is written once, not at every call.
bridge::Command answer_with(const Json& value) {
  return [text = value.dump(-1, ' ', false, Json::error_handler_t::replace)](runtime::Invocation& invocation) {
    invocation.resolver.respond(runtime::BridgeReply::success(runtime::ReplyBody::json_text(text)));
  };
}

}  // namespace

runtime::Module app_module(const platform::PlatformProfile& profile) {
  const std::string marker(bundle_marker_for(profile.bundle_type));
  return bridge::make_module("app", [marker](const runtime::AppHandle& app) {
    const auto& context = app.context();
    auto bundle_type = bundle_type_from_marker(marker);
    return bridge::CommandList{
        {"version", answer_with(context.package.version.to_string())},
        {"name", answer_with(context.package.product_name)},
        {"shell_version", answer_with(std::string(shell_platform_version))},
        {"identifier", answer_with(context.config.identifier)},
        {"bundle_type", answer_with(bundle_type ? Json(*bundle_type) : Json())},
        {"supports_multiple_windows", answer_with(true)},
    };
  });
}

}  // namespace velquor::modules::core
