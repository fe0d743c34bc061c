// The "resources" module: a page lets go of an object it holds by resource id.
#include "bridge/args.h"
#include "bridge/command_table.h"
#include "modules/core/command_support.h"
#include "modules/core/modules.h"

namespace velquor::modules::core {

runtime::Module resources_module() {
  return bridge::make_module("resources", [](const runtime::AppHandle& app) {
    return bridge::CommandList{
        {"close",
         [app](runtime::Invocation& invocation) {
           bridge::Args args(invocation, "close");
           auto rid = take(invocation, args.required<runtime::ResourceId>("rid"));
           if (!rid) return;
           auto closed = app.webview_resources(invocation.webview.label)->close(*rid);
           if (!closed) return invocation.resolver.reject_text(closed.error().text);
           invocation.resolver.resolve_null();
         }},
    };
  });
}

}  // namespace velquor::modules::core
