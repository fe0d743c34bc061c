#pragma once
// The Linux window backend: GTK 3 windows, each holding one WebKitGTK web view. Everything
// except post() runs on the thread that created the backend, which must also call run().
#include <memory>
#include <string>

#include "base/result.h"
#include "platform/backend.h"

namespace velquor::platform {

struct GtkBackendOptions {
  // PEM file of one more certificate authority that HTTPS pages may chain to (the development
  // build's local service); empty: the system's trust store alone.
  std::string extra_trust_anchor_pem;
};

class GtkBackend : public Backend {
 public:
  // Opens the display and reads the trust anchor; the error says which of the two failed.
  static Result<std::unique_ptr<GtkBackend>, std::string> create(GtkBackendOptions options = {});
  ~GtkBackend() override;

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
  // Linux has no application menu bar: the menu is each window's bar unless it has its own.
  void set_application_menu(std::optional<MenuSpec> menu) override;

 private:
  struct State;
  explicit GtkBackend(std::unique_ptr<State> state);
  void show_menu_bar(const std::string& window);
  void run_predefined(const std::string& window, const std::string& action);
  std::unique_ptr<State> state_;
};

}  // namespace velquor::platform
