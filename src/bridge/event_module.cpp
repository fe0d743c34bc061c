// The event module: page listeners (listen, unlisten), page emissions (emit, emit_to) and the
// window events the shell emits to the window concerned.
#include "bridge/command_table.h"
#include "bridge/events.h"
#include "bridge/scripts/event_scripts.h"
#include "bridge/scripts/init_script.h"

namespace velquor::bridge {
namespace {

using runtime::Invocation;

// Arguments are decoded in the order event, target, handler, and the first bad one rejects the
// call before an id is used up or anything is posted. The id reaches the page only from the posted
// step, once the listener is in place.
void listen(const runtime::AppHandle& app, Invocation& invocation) {
  const Args args(invocation, "listen");
  auto event = args.required<EventName>("event");
  if (!event) return invocation.resolver.reject_text(event.error());
  auto target = args.required<EventTarget>("target");
  if (!target) return invocation.resolver.reject_text(target.error());
  auto handler = args.required<std::uint32_t>("handler");
  if (!handler) return invocation.resolver.reject_text(handler.error());

  const auto registry = EventRegistry::of(app);
  const EventId id = registry->next_id();
  // Built before the post, because the captures below move the event name and the target out of
  // their results.
  std::string script = listener_registration_script(event->value, id, target->to_json().dump(), *handler);
  // On the loop thread, where the web views live: the page's record of the listener enters the
  // web view's ordered script queue before the registry can name it in a delivery, and a caller
  // whose web view has gone (or a loop that has ended) gets an error instead of an id that no
  // script will ever back.
  const bool posted = app.post([app, registry, id, webview = invocation.webview, event = std::move(event->value),
                                target = std::move(*target), script = std::move(script),
                                resolver = invocation.resolver]() mutable {
    // The web view may have closed between the page's call and this step, so it is looked up again
    // here. Returning early leaves the registry without an entry that nobody would remove.
    if (!app.backend().webview_url(webview.label)) {
      return resolver.reject_text(runtime::ShellError::webview_not_found().text);
    }
    app.backend().evaluate_script(webview.label, script);
    registry->add(webview, event, id, std::move(target));
    resolver.resolve(id);
  });
  // The lambda took a copy of the resolver, so the invocation's own one can still answer when the
  // post is refused.
  if (!posted) invocation.resolver.reject_text(runtime::ShellError::event_loop_closed().text);
}

// Removal is keyed by the calling web view's label, so a page cannot remove another web view's
// listener by guessing its id. An id or event that is not registered is not an error: the registry
// ignores it and the call still resolves with null.
void unlisten(const runtime::AppHandle& app, Invocation& invocation) {
  const Args args(invocation, "unlisten");
  auto event = args.required<EventName>("event");
  if (!event) return invocation.resolver.reject_text(event.error());
  auto id = args.required<std::uint32_t>("eventId");
  if (!id) return invocation.resolver.reject_text(id.error());
  EventRegistry::of(app)->remove(invocation.webview.label, event->value, *id);
  invocation.resolver.resolve_null();
}

// Serves both emit and emit_to. Without a target the event goes out as Any, which matches every
// listener; with one, the target is decoded before the event name, so its error is the one
// reported when both are bad.
void emit_command(const runtime::AppHandle& app, Invocation& invocation, bool with_target) {
  const Args args(invocation, with_target ? "emit_to" : "emit");
  EventTarget target = EventTarget::any();
  if (with_target) {
    auto decoded = args.required<EventTarget>("target");
    if (!decoded) return invocation.resolver.reject_text(decoded.error());
    target = std::move(*decoded);
  }
  auto event = args.required<EventName>("event");
  if (!event) return invocation.resolver.reject_text(event.error());
  auto payload = args.optional<Json>("payload");
  if (!payload) return invocation.resolver.reject_text(payload.error());
  // An absent payload is sent as JSON null, so listeners get a payload in either case.
  auto emitted = emit_to(app, target, event->value, payload->value_or(Json()));
  if (!emitted) return invocation.resolver.reject_text(emitted.error().text);
  invocation.resolver.resolve_null();
}

// Two pairs that each start with a string make a JSON object, not an array: 800 by 600 becomes
// {"width":800,"height":600}.
Json size_json(const platform::PhysicalSize& size) { return {{"width", size.width}, {"height", size.height}}; }
Json position_json(double x, double y) { return {{"x", x}, {"y", y}}; }

// The event name and payload a window event is announced with.
std::pair<std::string_view, Json> window_event(const platform::WindowEvent& event) {
  using platform::WindowEventKind;
  switch (event.kind) {
    case WindowEventKind::resized: return {"shell://resize", size_json(event.size)};
    case WindowEventKind::moved:
      // Built directly because position_json takes doubles, which would print a whole coordinate
      // such as 10 as 10.0.
      return {"shell://move", Json{{"x", event.position.x}, {"y", event.position.y}}};
    case WindowEventKind::close_requested: return {"shell://close-requested", nullptr};
    case WindowEventKind::destroyed: return {"shell://destroyed", nullptr};
    case WindowEventKind::focused: return {"shell://focus", nullptr};
    case WindowEventKind::blurred: return {"shell://blur", nullptr};
    case WindowEventKind::scale_changed:
      return {"shell://scale-change", Json{{"scaleFactor", event.scale_factor}, {"size", size_json(event.size)}}};
    case WindowEventKind::theme_changed: return {"shell://theme-changed", event.theme};
    case WindowEventKind::drag_enter:
      return {"shell://drag-enter", Json{{"paths", event.paths}, {"position", position_json(event.x, event.y)}}};
    case WindowEventKind::drag_over:
      // Unlike enter and drop, this carries no paths; a page that needs them while dragging must
      // keep those from drag-enter.
      return {"shell://drag-over", Json{{"position", position_json(event.x, event.y)}}};
    case WindowEventKind::drag_drop:
      return {"shell://drag-drop", Json{{"paths", event.paths}, {"position", position_json(event.x, event.y)}}};
    case WindowEventKind::drag_leave: return {"shell://drag-leave", nullptr};
  }
  // Reached only for a kind the switch does not list; the empty name tells on_run_event to emit
  // nothing.
  return {"", nullptr};
}

// Emits to the Window target of the window concerned. For window "main" that reaches listeners
// registered as Window "main", AnyLabel "main" or Any, but not Webview or WebviewWindow "main". A
// listener in another window is reached too if its target matches.
void on_run_event(const runtime::AppHandle& app, const runtime::RunEvent& event) {
  if (event.kind != runtime::RunEvent::Kind::window) return;
  const auto [name, payload] = window_event(event.window);
  // The empty name counts as a valid event name, so emit_to would not turn it away; it has to be
  // stopped here.
  if (name.empty()) return;
  (void)emit_to(app, EventTarget::window(event.window.window), name, payload);
  // The window's web views are gone with it; their listeners can never be reached again.
  if (event.window.kind == platform::WindowEventKind::destroyed) {
    // Runs after the emission, which still needs the entries. Only web views inside this window
    // are dropped; listeners elsewhere that target it stay registered.
    EventRegistry::of(app)->forget_window(event.window.window);
  }
}

}  // namespace

runtime::Module event_module() {
  auto module = make_module("event", [](const runtime::AppHandle& app) {
    // Makes sure the registry is managed state from set-up on, before a page can call a command.
    EventRegistry::of(app);
    return CommandList{
        {"listen", [app](Invocation& invocation) { listen(app, invocation); }},
        {"unlisten", [app](Invocation& invocation) { unlisten(app, invocation); }},
        {"emit", [app](Invocation& invocation) { emit_command(app, invocation, false); }},
        {"emit_to", [app](Invocation& invocation) { emit_command(app, invocation, true); }},
    };
  });
  // Assigning on_event below replaces the handler make_module installed, so that one is saved
  // first. Losing it would leave the commands, and the application handles they capture, in the
  // table after exit.
  auto drop_commands = std::move(module.on_event);
  module.on_event = [drop_commands](const runtime::AppHandle& app, const runtime::RunEvent& event) {
    on_run_event(app, event);
    // Called for every event, since it picks out the exit event itself.
    drop_commands(app, event);
  };
  module.page_script = event_module_script();
  return module;
}

}  // namespace velquor::bridge
