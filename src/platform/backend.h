#pragma once
// The window backend: native windows and their web views, one implementation each for headless,
// gtk and win32.
// Everything except post() and on_loop_thread() runs on the loop thread (AppHandle::backend()
// checks it in every build).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/menu.h"
#include "platform/types.h"

namespace velquor::platform {

struct LoopCallbacks {
  std::function<void()> on_ready;                          // once, when the loop runs
  std::function<void(const WindowEvent&)> on_window_event;
};

// The error of a window's creation when webview_runtime_available() is false.
inline constexpr std::string_view missing_runtime_text =
    "Could not find the webview runtime, make sure it is installed";

class Backend {
 public:
  virtual ~Backend() = default;

  virtual const PlatformProfile& profile() const = 0;
  // Whether the web-view runtime can be used at all (checked before any web view is made).
  virtual bool webview_runtime_available() = 0;
  // Tells the user the web-view runtime is missing; blocks until dismissed.
  virtual void show_missing_runtime_dialog() = 0;

  // Runs the event loop on the calling thread until stop_loop(); returns that status.
  virtual int run(LoopCallbacks callbacks) = 0;
  virtual void stop_loop(int status) = 0;
  // Thread-safe: runs task on the loop thread. False when the loop no longer runs.
  virtual bool post(std::function<void()> task) = 0;
  // Thread-safe: whether the caller is on the loop thread (the thread that made the backend, or
  // the one that runs its loop).
  virtual bool on_loop_thread() const = 0;
  // Thread-safe: whether work meant for the loop may be done at once instead of posted without
  // changing its order: on the loop thread, while the loop runs and no posted task waits.
  virtual bool may_run_now() const = 0;

  virtual Result<void, std::string> create_window(const WindowSpec& window, WebviewSpec webview) = 0;
  virtual void destroy_window(const std::string& label) = 0;
  virtual std::vector<std::string> window_labels() = 0;
  // The web views as (window label, web-view label), in creation order.
  virtual std::vector<std::pair<std::string, std::string>> webviews() = 0;

  // Hands script to the web view for evaluation; scripts run in the order handed over.
  virtual void evaluate_script(const std::string& webview, const std::string& script) = 0;
  virtual std::optional<std::string> webview_url(const std::string& webview) = 0;
  virtual std::optional<PhysicalPosition> webview_position(const std::string& webview) = 0;
  virtual std::optional<PhysicalSize> webview_size(const std::string& webview) = 0;

  virtual std::optional<WindowState> window_state(const std::string& window) = 0;
  virtual std::vector<Monitor> monitors() = 0;
  virtual std::optional<Monitor> primary_monitor() = 0;
  virtual std::optional<Monitor> current_monitor(const std::string& window) = 0;
  virtual std::pair<double, double> cursor_position() = 0;
  virtual void toggle_maximize(const std::string& window) = 0;
  // Brings window to the front, restored if minimised and given the keyboard, for a later start
  // of the program. False when there is no such window.
  virtual bool raise_window(const std::string& window) = 0;
  virtual void start_dragging(const std::string& window) = 0;

  // Native menus. A backend that has none keeps these defaults: the page's model is all there is.
  // Shows menu as a context menu of window, at a point of its client area (physical pixels) or,
  // without one, at the pointer.
  virtual void popup_menu(const std::string& window, MenuSpec menu, std::optional<PhysicalPosition> at) {
    (void)window, (void)menu, (void)at;
  }
  // The menu bar of window (none: removed).
  virtual void set_window_menu(const std::string& window, std::optional<MenuSpec> menu) {
    (void)window, (void)menu;
  }
  // The application's menu (none: removed). Where the system has no application menu bar it is
  // shown by every window that has no menu of its own.
  virtual void set_application_menu(std::optional<MenuSpec> menu) { (void)menu; }
};

}  // namespace velquor::platform
