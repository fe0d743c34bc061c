// The "window" module: queries of a window's state and of the monitors, the maximise toggle of a
// double click and the drag of a single click on a drag region. Every command but
// get_all_windows takes an optional "label" (default: the caller's window).
#include "bridge/args.h"
#include "bridge/command_table.h"
#include "bridge/webview_bridge.h"
#include "modules/core/command_support.h"
#include "modules/core/modules.h"

namespace velquor::modules::core {
namespace {

using platform::WindowState;
using runtime::Invocation;

// Window positions, monitor positions and work areas all go through this helper, so a page reads
// the same x and y keys in each of them.
Json position_json(const platform::PhysicalPosition& position) {
  return {{"x", position.x}, {"y", position.y}};
}

// The size counterpart of position_json, shared by the window and monitor answers; renaming a key
// here changes all of them.
Json size_json(const platform::PhysicalSize& size) {
  return {{"width", size.width}, {"height", size.height}};
}

// An absent monitor becomes JSON null, so "no such monitor" reaches the page as a successful
// answer and not as a rejection.
Json monitor_json(const std::optional<platform::Monitor>& monitor) {
  if (!monitor) return nullptr;
  // The name key is present even when the monitor has no name; its value is then null.
  return {{"name", monitor->name ? Json(*monitor->name) : Json()},
          {"size", size_json(monitor->size)},
          {"position", position_json(monitor->position)},
          {"workArea",
           {{"position", position_json(monitor->work_area_position)},
            {"size", size_json(monitor->work_area_size)}}},
          {"scaleFactor", monitor->scale_factor}};
}

// The left and top edges belong to the monitor, the right and bottom edges do not. With one
// monitor at x 0, width 1920, and a second at x 1920, the point x = 1920 falls only in the second,
// so side-by-side monitors do not both claim their shared edge.
bool contains(const platform::Monitor& monitor, double x, double y) {
  const double left = monitor.position.x, top = monitor.position.y;
  return x >= left && y >= top && x < left + monitor.size.width && y < top + monitor.size.height;
}

// The window the call is about: the "label" argument or the caller's window. Nothing after
// answering the call with the argument error or "window not found".
std::optional<std::pair<std::string, WindowState>> target_window(const runtime::AppHandle& app,
                                                                 Invocation& invocation,
                                                                 const bridge::Args& args) {
  // Two layers of optional: an empty outer one means the argument was bad and the call is already
  // answered, an empty inner one means the page left the label out.
  auto label = take(invocation, args.optional<std::string>("label"));
  if (!label) return std::nullopt;
  std::string window = label->value_or(invocation.webview.window_label);
  // The state is fetched anew on each call, which also serves as the check that the window exists.
  auto state = app.backend().window_state(window);
  if (!state) {
    invocation.resolver.reject_text(runtime::ShellError::window_not_found().text);
    return std::nullopt;
  }
  // The label travels with the state because the caller cannot tell from the state alone whether
  // the default was used.
  return std::pair{std::move(window), std::move(*state)};
}

// A command answered from the window's state alone.
template <class Answer>
bridge::Command on_state(const runtime::AppHandle& app, std::string command, Answer answer) {
  // The closure outlives this function, so it holds the app handle, the command name and the
  // answer by value.
  return [app, command = std::move(command), answer](Invocation& invocation) {
    bridge::Args args(invocation, command);
    // Nothing is sent when target_window comes back empty, since it has already rejected the call;
    // a second answer here would break the one answer per call.
    if (auto window = target_window(app, invocation, args)) invocation.resolver.resolve(answer(window->second));
  };
}

// A command that also needs the window's label or the backend.
template <class Action>
bridge::Command on_window(const runtime::AppHandle& app, std::string command, Action action) {
  // Unlike on_state, this wrapper does not resolve anything itself: the action has to answer the
  // invocation on each of its paths.
  return [app, command = std::move(command), action](Invocation& invocation) {
    bridge::Args args(invocation, command);
    auto window = target_window(app, invocation, args);
    if (window) action(app.backend(), invocation, args, window->first, window->second);
  };
}

// The member pointer picks the field to report, so one lambda serves all the boolean queries: with
// &WindowState::fullscreen the answer is s.fullscreen as JSON true or false.
void add_flag(bridge::CommandList& commands, const runtime::AppHandle& app, std::string command,
              bool WindowState::*flag) {
  // The name is used twice, as the table entry and inside the handler, so it is copied here;
  // moving it into one could leave the other empty.
  commands.emplace_back(command, on_state(app, command, [flag](const WindowState& s) { return Json(s.*flag); }));
}

// The window only has to exist: on_window rejects an unknown label before x and y are read, yet
// the result does not depend on which window was named.
void monitor_from_point(platform::Backend& backend, Invocation& invocation, const bridge::Args& args,
                        const std::string&, const WindowState&) {
  // Each argument is checked before the next is read, so a call lacking both x and y is rejected
  // once, for x.
  auto x = take(invocation, args.required<double>("x"));
  if (!x) return;
  auto y = take(invocation, args.required<double>("y"));
  if (!y) return;
  std::optional<platform::Monitor> found;
  // The first match in the backend's order wins, which decides the answer when monitors overlap.
  for (auto& monitor : backend.monitors()) {
    if (contains(monitor, *x, *y)) {
      // The monitor is moved out of the list, so the loop has to stop here before the emptied
      // element could be looked at again.
      found = std::move(monitor);
      break;
    }
  }
  // A point outside every monitor leaves found empty and answers null.
  invocation.resolver.resolve(monitor_json(found));
}

// Restores a maximised window, or maximises one that may be; only resizable windows change.
void toggle_maximize(platform::Backend& backend, Invocation& invocation, const bridge::Args&,
                     const std::string& window, const WindowState& state) {
  // Testing maximized as well as maximizable lets a window that may not be maximised still be
  // restored: resizable and maximized with maximizable false toggles, while the same window with
  // maximized false stays as it is.
  if (state.resizable && (state.maximized || state.maximizable)) backend.toggle_maximize(window);
  // The page gets null whether or not the window changed, so it cannot tell a skipped toggle from
  // a real one.
  invocation.resolver.resolve_null();
}

// Builds the command table for one app handle. Each command name appears both as the table entry
// and as the name given to the handler's Args, so the two must be changed together.
bridge::CommandList window_commands(const runtime::AppHandle& app) {
  bridge::CommandList commands;
  // Registered without a wrapper: it reads no label, so it cannot be rejected with "window not
  // found".
  commands.emplace_back("get_all_windows", [app](Invocation& invocation) {
    invocation.resolver.resolve(Json(app.backend().window_labels()));
  });
  // The scale factor and the geometry below come from the same state lookup, but separate calls
  // take separate snapshots, so a window moved between two calls can give a position and a size
  // from different moments.
  commands.emplace_back("scale_factor", on_state(app, "scale_factor", [](const WindowState& s) {
                          return Json(s.scale_factor);
                        }));
  commands.emplace_back("inner_position", on_state(app, "inner_position", [](const WindowState& s) {
                          return position_json(s.inner_position);
                        }));
  commands.emplace_back("outer_position", on_state(app, "outer_position", [](const WindowState& s) {
                          return position_json(s.outer_position);
                        }));
  commands.emplace_back("inner_size", on_state(app, "inner_size", [](const WindowState& s) {
                          return size_json(s.inner_size);
                        }));
  commands.emplace_back("outer_size", on_state(app, "outer_size", [](const WindowState& s) {
                          return size_json(s.outer_size);
                        }));
  // Flags need no handler of their own; a new boolean query takes a WindowState field and one line
  // here.
  add_flag(commands, app, "is_fullscreen", &WindowState::fullscreen);
  add_flag(commands, app, "is_minimized", &WindowState::minimized);
  add_flag(commands, app, "is_maximized", &WindowState::maximized);
  add_flag(commands, app, "is_focused", &WindowState::focused);
  add_flag(commands, app, "is_decorated", &WindowState::decorated);
  add_flag(commands, app, "is_resizable", &WindowState::resizable);
  add_flag(commands, app, "is_maximizable", &WindowState::maximizable);
  add_flag(commands, app, "is_minimizable", &WindowState::minimizable);
  add_flag(commands, app, "is_closable", &WindowState::closable);
  add_flag(commands, app, "is_visible", &WindowState::visible);
  add_flag(commands, app, "is_enabled", &WindowState::enabled);
  add_flag(commands, app, "is_always_on_top", &WindowState::always_on_top);
  commands.emplace_back("title", on_state(app, "title", [](const WindowState& s) { return Json(s.title); }));
  commands.emplace_back("theme", on_state(app, "theme", [](const WindowState& s) { return Json(s.theme); }));
  // Needs on_window because the backend finds the monitor by window label, which the state passed
  // to on_state handlers does not carry.
  commands.emplace_back(
      "current_monitor",
      on_window(app, "current_monitor",
                [](platform::Backend& backend, Invocation& invocation, const bridge::Args&,
                   const std::string& window, const WindowState&) {
                  invocation.resolver.resolve(monitor_json(backend.current_monitor(window)));
                }));
  // The label has no effect on which monitor is returned, but one that names no window still
  // rejects the call.
  commands.emplace_back(
      "primary_monitor",
      on_window(app, "primary_monitor",
                [](platform::Backend& backend, Invocation& invocation, const bridge::Args&,
                   const std::string&, const WindowState&) {
                  invocation.resolver.resolve(monitor_json(backend.primary_monitor()));
                }));
  commands.emplace_back("monitor_from_point", on_window(app, "monitor_from_point", monitor_from_point));
  commands.emplace_back(
      "available_monitors",
      on_window(app, "available_monitors",
                [](platform::Backend& backend, Invocation& invocation, const bridge::Args&,
                   const std::string&, const WindowState&) {
                  // Starting from an explicit array makes an empty monitor list answer [] and not
                  // null, so a page can loop over it without a check.
                  Json list = Json::array();
                  for (auto& monitor : backend.monitors()) list.push_back(monitor_json(monitor));
                  invocation.resolver.resolve(list);
                }));
  commands.emplace_back(
      "cursor_position",
      on_window(app, "cursor_position",
                [](platform::Backend& backend, Invocation& invocation, const bridge::Args&,
                   const std::string&, const WindowState&) {
                  // The position is the backend's own and is not made relative to the window named
                  // by the label.
                  auto [x, y] = backend.cursor_position();
                  invocation.resolver.resolve(Json{{"x", x}, {"y", y}});
                }));
  // The state checked by toggle_maximize is the one on_window has just fetched, so the decision
  // rests on the window as it is at the time of the call.
  commands.emplace_back("internal_toggle_maximize",
                        on_window(app, "internal_toggle_maximize", toggle_maximize));
  // Sent by the drag-region script on a single click.
  commands.emplace_back(
      "start_dragging",
      on_window(app, "start_dragging",
                [](platform::Backend& backend, Invocation& invocation, const bridge::Args&,
                   const std::string& window, const WindowState&) {
                  // The answer follows the backend's return and carries no word on how the drag
                  // went.
                  backend.start_dragging(window);
                  invocation.resolver.resolve_null();
                }));
  return commands;
}

}  // namespace

// window_commands is passed as a function and not called, since it needs an app handle that does
// not exist here; the profile is needed only for the script.
runtime::Module window_module(const platform::PlatformProfile& profile) {
  auto module = bridge::make_module("window", window_commands);
  // The drag-region script is attached to the module that also registers start_dragging, the
  // command it sends.
  module.page_script = bridge::drag_region_script(bridge::script_profile(profile));
  return module;
}

}  // namespace velquor::modules::core
