/*
 * Routes named events to page listeners and to callbacks inside the shell, choosing both by
 * comparing the emission's target with the one each listener registered. An emission checks the
 * name, asks the registry which listener ids match in each web view, hands every such web view one
 * delivery script, and then calls the matching shell callbacks. The registry is one managed object
 * per application, and its mutex guards both listener tables. Lookups return copies, so scripts
 * and callbacks run without that lock.
 */
#include "bridge/events.h"

#include <array>

#include <fmt/format.h>

#include "base/mutex.h"
#include "bridge/json_reader.h"
#include "bridge/scripts/event_scripts.h"

namespace velquor::bridge {
namespace {

using Kind = EventTarget::Kind;

// Read in both directions: to_json writes these names and the decoder accepts exactly them, case
// included. A new kind needs a row here, or it would be written as "Any" and refused on input.
constexpr std::array<std::pair<Kind, std::string_view>, 6> kind_names{{
    {Kind::any, "Any"},
    {Kind::any_label, "AnyLabel"},
    {Kind::app, "App"},
    {Kind::window, "Window"},
    {Kind::webview, "Webview"},
    {Kind::webview_window, "WebviewWindow"},
}};

// Decides both whether to_json writes a label and whether the decoder demands one.
bool has_label(Kind kind) { return kind != Kind::any && kind != Kind::app; }

std::string_view kind_name(Kind kind) {
  for (const auto& [k, name] : kind_names) {
    if (k == kind) return name;
  }
  return "Any";
}

}  // namespace

Json EventTarget::to_json() const {
  Json json = {{"kind", kind_name(kind)}};
  if (has_label(kind)) json["label"] = label;
  return json;
}

// Any on either side matches before labels are looked at. Otherwise an emission to window "main"
// reaches listeners registered as window "main" or any_label "main", but not webview "main". An
// any_label emission to "main" reaches every labelled kind with that label, and an app emission
// reaches app listeners.
bool listener_matches(const EventTarget& emitted, const EventTarget& listener) {
  if (emitted.kind == Kind::any || listener.kind == Kind::any) return true;
  switch (emitted.kind) {
    case Kind::any_label:
      return listener.kind != Kind::app && listener.label == emitted.label;
    case Kind::app:
      return listener.kind == Kind::app;
    default:
      return (listener.kind == emitted.kind || listener.kind == Kind::any_label) &&
             listener.label == emitted.label;
  }
}

Result<EventTarget, std::string> ArgDecoder<EventTarget>::decode(const Json& value) {
  if (!value.is_object()) return make_unexpected(invalid_type(value, "internally tagged enum EventTarget"));
  const auto kind = value.find("kind");
  if (kind == value.end()) return make_unexpected(std::string("missing field `kind`"));
  if (!kind->is_string()) return make_unexpected(invalid_type(*kind, "variant identifier"));
  const auto& name = kind->get_ref<const std::string&>();
  for (const auto& [k, known] : kind_names) {
    if (name != known) continue;
    EventTarget target{k, {}};
    // Any and App return here, so a label sent with them is ignored. {"kind":"Window"} goes on and
    // fails for its missing label.
    if (!has_label(k)) return target;
    const auto label = value.find("label");
    if (label == value.end()) return make_unexpected(std::string("missing field `label`"));
    if (!label->is_string()) return make_unexpected(invalid_type(*label, "a string"));
    target.label = label->get<std::string>();
    return target;
  }
  return make_unexpected(fmt::format(
      "unknown variant `{}`, expected one of `Any`, `AnyLabel`, `App`, `Window`, `Webview`, `WebviewWindow`",
      name));
}

void EventRegistry::add(const runtime::WebviewRef& webview, const std::string& event, EventId id,
                        EventTarget target) {
  MutexLock lock(mutex_);
  auto found = webviews_.find(webview.label);
  if (found == webviews_.end()) found = webviews_.emplace(webview.label, WebviewListeners{}).first;
  // Written again on each add, so the entry follows the window named by the latest registration.
  // forget_window and window_listens go by this field, not by the web view's label.
  found->second.window = webview.window_label;
  found->second.events[event].push_back({id, std::move(target)});
}

void EventRegistry::remove(const std::string& webview, const std::string& event, EventId id) {
  MutexLock lock(mutex_);
  auto found = webviews_.find(webview);
  if (found == webviews_.end()) return;
  auto listeners = found->second.events.find(event);
  if (listeners == found->second.events.end()) return;
  // The event's list stays in the map even when this empties it, so deliveries still reports the
  // web view, with no ids. An unknown id changes nothing.
  std::erase_if(listeners->second, [id](const Listener& listener) { return listener.id == id; });
}

void EventRegistry::forget_window(const std::string& window) {
  MutexLock lock(mutex_);
  std::erase_if(webviews_, [&](const auto& entry) { return entry.second.window == window; });
}

std::vector<std::pair<std::string, std::vector<EventId>>> EventRegistry::deliveries(
    std::string_view event, const EventTarget& emitted) const {
  std::vector<std::pair<std::string, std::vector<EventId>>> out;
  MutexLock lock(mutex_);
  for (const auto& [label, webview] : webviews_) {
    const auto listeners = webview.events.find(event);
    if (listeners == webview.events.end()) continue;
    std::vector<EventId> ids;
    ids.reserve(listeners->second.size());
    for (const auto& listener : listeners->second) {
      if (listener_matches(emitted, listener.target)) ids.push_back(listener.id);
    }
    // Added even when no listener matched, so emit_json_to still hands that web view a script with
    // an empty id list.
    out.emplace_back(label, std::move(ids));
  }
  return out;
}

bool EventRegistry::window_listens(const std::string& window, std::string_view event) const {
  // The question is put as an emission to the window itself. A listener registered as any, or as
  // window or any_label with this label, counts; one registered as webview does not, even in a web
  // view of this window.
  const auto emitted = EventTarget::window(window);
  MutexLock lock(mutex_);
  for (const auto& [label, webview] : webviews_) {
    if (webview.window != window) continue;
    const auto listeners = webview.events.find(event);
    if (listeners == webview.events.end()) continue;
    for (const auto& listener : listeners->second) {
      if (listener_matches(emitted, listener.target)) return true;
    }
  }
  return false;
}

void EventRegistry::listen_shell(std::string event, EventTarget target, ShellListener listener) {
  MutexLock lock(mutex_);
  shell_.push_back({std::move(event), std::move(target), std::move(listener)});
}

// Returns copies of the callbacks so that the caller can run them after the lock is released. A
// callback may then emit or register another listener without waiting on the mutex its own caller
// holds.
std::vector<EventRegistry::ShellListener> EventRegistry::shell_listeners(std::string_view event,
                                                                         const EventTarget& emitted) const {
  std::vector<ShellListener> out;
  MutexLock lock(mutex_);
  for (const auto& entry : shell_) {
    if (entry.event == event && listener_matches(emitted, entry.target)) out.push_back(entry.listener);
  }
  return out;
}

std::shared_ptr<EventRegistry> EventRegistry::of(const runtime::AppHandle& app) {
  // Creation is rare (once per run); the lock keeps two first users from making two registries.
  static Mutex creating;
  if (auto registry = app.state<EventRegistry>()) return registry;
  MutexLock lock(creating);
  // Checked again under the lock, because another thread may have registered the registry between
  // the first look and the lock. Without this, listeners could end up split between two
  // registries.
  if (auto registry = app.state<EventRegistry>()) return registry;
  auto registry = std::make_shared<EventRegistry>();
  app.manage(registry);
  return registry;
}

Result<void, runtime::ShellError> emit_json_to(const runtime::AppHandle& app, const EventTarget& target,
                                               std::string_view event, const std::string& payload_json) {
  // Checked before any lookup, so a bad name reaches no listener at all.
  if (!is_valid_event_name(event)) return make_unexpected(runtime::ShellError::invalid_event_name(std::string(event)));
  const auto registry = EventRegistry::of(app);
  // Scripts are built and handed over after the registry lock is released.
  for (const auto& [webview, ids] : registry->deliveries(event, target)) {
    app.evaluate_script(webview, event_delivery_script(event, payload_json, ids));
  }
  // Shell callbacks run on the emitting thread, after the page scripts have been handed over, so a
  // slow one delays the return of the emission.
  for (const auto& listener : registry->shell_listeners(event, target)) listener(event, payload_json);
  return {};
}

Result<void, runtime::ShellError> emit_to(const runtime::AppHandle& app, const EventTarget& target,
                                          std::string_view event, const Json& payload) {
  // Compact output with non-ASCII text left as it is. The replace handler turns invalid UTF-8 into
  // U+FFFD, where the default handler would throw.
  return emit_json_to(app, target, event, payload.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Result<void, runtime::ShellError> emit(const runtime::AppHandle& app, std::string_view event,
                                       const Json& payload) {
  return emit_to(app, EventTarget::any(), event, payload);
}

bool page_handles_close(const runtime::AppHandle& app, const std::string& window) {
  return EventRegistry::of(app)->window_listens(window, "shell://close-requested");
}

// The results can be dropped: a bad name is the one error emit_json_to returns, and both fixed
// names pass the check. The window is announced before its web view.
void announce_window_created(const runtime::AppHandle& app, const std::string& window,
                             const std::string& webview) {
  (void)emit(app, "shell://window-created", Json{{"label", window}});
  (void)emit(app, "shell://webview-created", Json{{"label", webview}});
}

}  // namespace velquor::bridge
