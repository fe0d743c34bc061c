// The "webview" module: the web views and their bounds inside their windows. Opening the
// developer tools is not offered, so that command is left to dispatch's "not found" answer.
#include "bridge/args.h"
#include "bridge/command_table.h"
#include "modules/core/command_support.h"
#include "modules/core/modules.h"

namespace velquor::modules::core {
namespace {

using runtime::Invocation;

// A query of the web view named by the optional "label" (default: the caller); "webview not
// found" when the backend knows no such web view.
template <class Query>
bridge::Command on_webview(const runtime::AppHandle& app, std::string command, Query query) {
  return [app, command = std::move(command), query](Invocation& invocation) {
    bridge::Args args(invocation, command);
    auto label = take(invocation, args.optional<std::string>("label"));
    if (!label) return;
    auto answer = query(app.backend(), label->value_or(invocation.webview.label));
    if (!answer) return invocation.resolver.reject_text(runtime::ShellError::webview_not_found().text);
    invocation.resolver.resolve(*answer);
  };
}

}  // namespace

runtime::Module webview_module() {
  return bridge::make_module("webview", [](const runtime::AppHandle& app) {
    return bridge::CommandList{
        {"get_all_webviews",
         [app](Invocation& invocation) {
           Json list = Json::array();
           for (const auto& [window, webview] : app.backend().webviews()) {
             list.push_back({{"window_label", window}, {"label", webview}});
           }
           invocation.resolver.resolve(list);
         }},
        {"webview_position",
         on_webview(app, "webview_position",
                    [](platform::Backend& backend, const std::string& label) -> std::optional<Json> {
                      auto position = backend.webview_position(label);
                      if (!position) return std::nullopt;
                      return Json{{"x", position->x}, {"y", position->y}};
                    })},
        {"webview_size",
         on_webview(app, "webview_size",
                    [](platform::Backend& backend, const std::string& label) -> std::optional<Json> {
                      auto size = backend.webview_size(label);
                      if (!size) return std::nullopt;
                      return Json{{"width", size->width}, {"height", size->height}};
                    })},
    };
  });
}

}  // namespace velquor::modules::core
