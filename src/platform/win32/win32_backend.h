#pragma once
// The Windows window backend: Win32 windows, each holding one WebView2 web view. Everything
// except post() runs on the thread that created the backend, which must also call run().
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/backend.h"

namespace velquor::platform {

class Win32Backend : public Backend {
 public:
  // Makes the calling thread the loop thread (single-threaded COM; DPI awareness is the manifest's).
  static Result<std::unique_ptr<Win32Backend>, std::string> create();
  ~Win32Backend() override;

  const PlatformProfile& profile() const override;
  bool on_loop_thread() const override;
  bool may_run_now() const override;
  bool webview_runtime_available() override;
  void show_missing_runtime_dialog() override;
  int run(LoopCallbacks callbacks) override;
  void stop_loop(int status) override;
  bool post(std::function<void()> task) override;
  Result<void, std::string> create_window(const WindowSpec& window, WebviewSpec webview) override;
  void destroy_window(const std::string& label) override;
  std::vector<std::string> window_labels() override;
  std::vector<std::pair<std::string, std::string>> webviews() override;
  void evaluate_script(const std::string& webview, const std::string& script) override;
  std::optional<std::string> webview_url(const std::string& webview) override;
  std::optional<PhysicalPosition> webview_position(const std::string& webview) override;
  std::optional<PhysicalSize> webview_size(const std::string& webview) override;
  std::optional<WindowState> window_state(const std::string& window) override;
  std::vector<Monitor> monitors() override;
  std::optional<Monitor> primary_monitor() override;
  std::optional<Monitor> current_monitor(const std::string& window) override;
  std::pair<double, double> cursor_position() override;
  void toggle_maximize(const std::string& window) override;
  bool raise_window(const std::string& window) override;
  void start_dragging(const std::string& window) override;
  void popup_menu(const std::string& window, MenuSpec menu, std::optional<PhysicalPosition> at) override;
  void set_window_menu(const std::string& window, std::optional<MenuSpec> menu) override;
  // Windows has no application menu bar: the menu is each window's bar unless it has its own.
  void set_application_menu(std::optional<MenuSpec> menu) override;

  struct State;

 private:
  explicit Win32Backend(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace velquor::platform
