#pragma once
// Events: named broadcasts from the shell (or a page) to page listeners, chosen by target.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json.h"
#include "base/mutex.h"
#include "base/result.h"
#include "bridge/args.h"
#include "runtime/app.h"
#include "runtime/module.h"
#include "runtime/shell_error.h"

namespace velquor::bridge {

using EventId = std::uint32_t;

// Who an event is for, or who a listener listens as. Every kind but any and app has a label.
struct EventTarget {
  enum class Kind { any, any_label, app, window, webview, webview_window };
  Kind kind = Kind::any;
  std::string label;

  static EventTarget any() { return {Kind::any, {}}; }
  static EventTarget app() { return {Kind::app, {}}; }
  static EventTarget window(std::string label) { return {Kind::window, std::move(label)}; }
  static EventTarget webview(std::string label) { return {Kind::webview, std::move(label)}; }
  static EventTarget any_label(std::string label) { return {Kind::any_label, std::move(label)}; }
  static EventTarget webview_window(std::string label) {
    return {Kind::webview_window, std::move(label)};
  }

  // {"kind":"Window","label":"main"}; {"kind":"Any"}.
  Json to_json() const;
  bool operator==(const EventTarget&) const = default;
};

// Whether an event emitted to `emitted` reaches a listener registered with `listener`.
bool listener_matches(const EventTarget& emitted, const EventTarget& listener);

// Letters and digits of any script, '-', '/', ':' and '_'; the empty name is valid.
bool is_valid_event_name(std::string_view name);

// An event argument whose name passed is_valid_event_name.
struct EventName {
  std::string value;
};

template <>
struct ArgDecoder<EventName> {
  // A bad name: "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."
  static Result<EventName, std::string> decode(const Json& value);
};

template <>
struct ArgDecoder<EventTarget> {
  static Result<EventTarget, std::string> decode(const Json& value);
};

// Page listeners by web view and event name (managed state), and the shell's own listeners.
class EventRegistry {
 public:
  using ShellListener = std::function<void(std::string_view event, const std::string& payload_json)>;

  // A fresh id from the program-wide counter.
  EventId next_id() { return next_id_.fetch_add(1); }

  void add(const runtime::WebviewRef& webview, const std::string& event, EventId id, EventTarget target);
  void remove(const std::string& webview, const std::string& event, EventId id);
  // Drops the listeners of the web views of a window that has gone.
  void forget_window(const std::string& window);

  // For each web view with entries for event (even none left): its label and the ids of the
  // listeners that `emitted` reaches, in registration order.
  std::vector<std::pair<std::string, std::vector<EventId>>> deliveries(std::string_view event,
                                                                       const EventTarget& emitted) const;
  // Whether a web view of window has a listener for event that an emission to the window reaches.
  bool window_listens(const std::string& window, std::string_view event) const;

  // Shell-side listeners receive every emission of event whose target reaches `target`.
  void listen_shell(std::string event, EventTarget target, ShellListener listener);
  std::vector<ShellListener> shell_listeners(std::string_view event, const EventTarget& emitted) const;

  // The application's registry, registered as managed state on first use.
  static std::shared_ptr<EventRegistry> of(const runtime::AppHandle& app);

 private:
  struct Listener {
    EventId id;
    EventTarget target;
  };
  struct WebviewListeners {
    std::string window;
    std::map<std::string, std::vector<Listener>, std::less<>> events;
  };
  struct ShellEntry {
    std::string event;
    EventTarget target;
    ShellListener listener;
  };

  std::atomic<EventId> next_id_{0};
  mutable Mutex mutex_;
  std::map<std::string, WebviewListeners, std::less<>> webviews_ GUARDED_BY(mutex_);
  std::vector<ShellEntry> shell_ GUARDED_BY(mutex_);
};

// Emits event to every listener, or to those that target reaches. A bad name fails with
// "only alphanumeric, '-', '/', ':', '_' permitted for event names: {name}". Any thread.
Result<void, runtime::ShellError> emit(const runtime::AppHandle& app, std::string_view event,
                                       const Json& payload);
Result<void, runtime::ShellError> emit_to(const runtime::AppHandle& app, const EventTarget& target,
                                          std::string_view event, const Json& payload);
// The same with the payload already written as JSON text (inserted unchanged).
Result<void, runtime::ShellError> emit_json_to(const runtime::AppHandle& app, const EventTarget& target,
                                               std::string_view event, const std::string& payload_json);

// The event module "event": listen, unlisten, emit, emit_to, and the window events
// ("shell://resize", ...) emitted to the window concerned.
runtime::Module event_module();

// "shell://window-created" and "shell://webview-created" (payload {"label": ...}), to every
// listener; call once the window and its web view exist.
void announce_window_created(const runtime::AppHandle& app, const std::string& window,
                             const std::string& webview);

// Whether a page of window listens to "shell://close-requested" (the window then stays open and
// the page decides). For AppParts::page_handles_close.
bool page_handles_close(const runtime::AppHandle& app, const std::string& window);

}  // namespace velquor::bridge
