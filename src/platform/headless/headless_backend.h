#pragma once
// An in-process stand-in for the window backend: windows and web views are records,
// evaluated scripts are kept in order, and a test feeds scheme requests, native messages and
// window events the way a browser engine would.
// It lives beside the real backends, not under tests/, because the program itself runs on it when
// built without a native one (the sanitizer and fuzzing builds), and the benchmarks and fuzzers
// compose the whole application on it.
#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <map>
#include <thread>

#include "base/mutex.h"
#include "platform/backend.h"

namespace velquor::platform {

class HeadlessBackend : public Backend {
 public:
  // profile: the page-visible values to stand in for. Tests of the portable core pass the Windows
  // profile, the product's, whatever the host.
  explicit HeadlessBackend(PlatformProfile profile);

  const PlatformProfile& profile() const override { return profile_; }
  bool on_loop_thread() const override { return std::this_thread::get_id() == loop_thread_.load(); }
  bool may_run_now() const override;
  bool webview_runtime_available() override { return runtime_available_; }
  void show_missing_runtime_dialog() override { ++missing_runtime_dialogs_; }
  int run(LoopCallbacks callbacks) override;
  void stop_loop(int status) override;
  bool post(std::function<void()> task) override EXCLUDES(mutex_);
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
  std::pair<double, double> cursor_position() override { return cursor_; }
  void toggle_maximize(const std::string& window) override;
  bool raise_window(const std::string& window) override;
  void start_dragging(const std::string& window) override;
  void popup_menu(const std::string& window, MenuSpec menu, std::optional<PhysicalPosition> at) override;
  void set_window_menu(const std::string& window, std::optional<MenuSpec> menu) override;
  void set_application_menu(std::optional<MenuSpec> menu) override;

  // Test side; every call below is thread-safe.
  void set_runtime_available(bool available) { runtime_available_ = available; }
  int missing_runtime_dialogs() const { return missing_runtime_dialogs_; }
  // Waits until the loop has run its Ready handling.
  bool wait_until_ready(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Hands a request to the web view's handler of scheme on the loop thread. The future holds the
  // answer; when the handler drops the request unanswered it holds a broken_promise error instead.
  std::shared_future<SchemeResponse> send_scheme_request(const std::string& webview,
                                                         const std::string& scheme, SchemeRequest request);
  // A string posted by the page's native message channel by the document at sender_url (by
  // default the page's current address, as when no navigation is under way).
  void post_message(const std::string& webview, std::string message,
                    std::optional<std::string> sender_url = std::nullopt);
  void set_page_url(const std::string& webview, std::string url);
  // A navigation to url as the engine reports it: the page-load handler hears it start, the
  // address changes, then it hears it finish (on the loop thread).
  void load_page(const std::string& webview, std::string url);
  // Scripts evaluated in webview so far, in order.
  std::vector<std::string> scripts(const std::string& webview);
  // Waits until at least count scripts have been evaluated in webview.
  bool wait_for_scripts(const std::string& webview, std::size_t count,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // A window event as the engine would report it (close request, resize, file drop...).
  void send_window_event(WindowEvent event);
  // The records as created.
  std::optional<WindowSpec> window_spec(const std::string& label);
  std::optional<WebviewSpec> webview_spec(const std::string& label);
  void set_window_state(const std::string& label, WindowState state);
  // How often window was raised for a later start.
  int raised(const std::string& label);
  // Runs task on the loop thread and waits for it.
  void run_on_loop(std::function<void()> task);

  // The native menu calls so far, in order.
  struct MenuCall {
    enum class Kind { popup, window_menu, application_menu };
    Kind kind;
    std::string window;  // popup and window_menu
    std::optional<MenuSpec> menu;
    std::optional<PhysicalPosition> at;
  };
  std::vector<MenuCall> menu_calls();
  // The user chooses the entry with id in the menu shown or set last that holds one: its
  // activation runs on the loop thread. False when no such entry can be chosen.
  bool choose_menu_entry(const std::string& id);

 private:
  struct WebviewRecord {
    WebviewSpec spec;
    std::string window;
    std::string url;
    std::vector<std::string> scripts;
  };
  struct WindowRecord {
    WindowSpec spec;
    WindowState state;
    int raised = 0;
  };

  PlatformProfile profile_;
  // The creating thread until run() starts; a test may run the loop on a thread of its own.
  std::atomic<std::thread::id> loop_thread_{std::this_thread::get_id()};
  std::atomic<bool> runtime_available_ = true;
  std::atomic<int> missing_runtime_dialogs_ = 0;
  const std::pair<double, double> cursor_{0, 0};
  LoopCallbacks callbacks_;  // loop thread only: set as run() starts, dropped as it ends

  mutable Mutex mutex_;
  CondVar changed_;  // any change below that a wait may be for
  std::deque<std::function<void()>> tasks_ GUARDED_BY(mutex_);
  bool running_ GUARDED_BY(mutex_) = false;
  bool stopped_ GUARDED_BY(mutex_) = false;
  bool ready_ GUARDED_BY(mutex_) = false;
  int status_ GUARDED_BY(mutex_) = 0;
  std::vector<std::string> window_order_ GUARDED_BY(mutex_);
  std::map<std::string, WindowRecord> windows_ GUARDED_BY(mutex_);
  std::vector<std::string> webview_order_ GUARDED_BY(mutex_);
  std::map<std::string, WebviewRecord> webviews_ GUARDED_BY(mutex_);
  std::vector<MenuCall> menu_calls_ GUARDED_BY(mutex_);
};

}  // namespace velquor::platform
