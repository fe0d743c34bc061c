#include "platform/gtk/gtk_backend.h"

#include <malloc.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/mutex.h"
#include "platform/loop_access.h"
#include "platform/gtk/missing_runtime_dialog.h"
#include "platform/gtk/native_menu.h"
#include "platform/gtk/native_webview.h"
#include "platform/gtk/native_window.h"
#include "platform/gtk/screen_queries.h"
#include "platform/gtk/tls_trust.h"
#include "platform/window_table.h"

namespace velquor::platform {
namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) { delete static_cast<Task*>(data); }

using WindowRecord = NativeWindowRecord<gtk::NativeWindow, gtk::NativeWebview>;

}  // namespace

struct GtkBackend::State {
  PlatformProfile profile = PlatformProfile::for_linux();
  std::shared_ptr<const gtk::TlsTrust> trust;
  LoopAccess loop;
  LoopCallbacks callbacks;
  std::string theme = "light";

  Mutex mutex;  // post() comes from any thread
  bool stopped GUARDED_BY(mutex) = false;
  bool running GUARDED_BY(mutex) = false;
  int status GUARDED_BY(mutex) = 0;
  int waiting GUARDED_BY(mutex) = 0;  // posted tasks not yet started

  WindowTable<WindowRecord> windows;
  std::optional<MenuSpec> app_menu;

  void report(const WindowEvent& event) {
    if (callbacks.on_window_event) callbacks.on_window_event(event);
  }
  // The theme is first read when a window is up, not at start-up: reading it loads the toolkit's
  // settings and theme (some 25 ms), which the first window's mapping loads anyway, while the
  // engine's processes start.
  bool theme_watched = false;
  void watch_theme() {
    if (theme_watched) return;
    theme_watched = true;
    theme = gtk::system_theme();
    if (GtkSettings* settings = gtk_settings_get_default()) {
      g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(on_theme), this);
      g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(on_theme), this);
    }
  }
  static void on_theme(GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<State*>(data);
    std::string theme = gtk::system_theme();
    if (theme == self->theme) return;
    self->theme = theme;
    for (const auto& label : self->windows.labels()) {
      if (auto* record = self->windows.find_window(label)) record->window->report_theme(theme);
    }
  }
};

Result<std::unique_ptr<GtkBackend>, std::string> GtkBackend::create(GtkBackendOptions options) {
  // Before any thread starts: every thread that allocates would otherwise get a heap of its own,
  // and the workers' heaps keep what an update check's transfers left in them (several MB).
  mallopt(M_ARENA_MAX, 2);
  // Web views paint without composited mode (their settings say so). Saying it to the engine
  // before its first web context also spares that context the GL display set-up that only
  // composited painting uses: about 25 ms of start-up before the dashboard's first load.
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  if (!gtk_init_check(nullptr, nullptr)) {
    return make_unexpected(std::string("cannot open the display (is DISPLAY set?)"));
  }
  auto state = std::make_unique<State>();
  if (!options.extra_trust_anchor_pem.empty()) {
    auto trust = gtk::TlsTrust::load(options.extra_trust_anchor_pem);
    if (!trust) return make_unexpected(trust.error());
    state->trust = std::make_shared<const gtk::TlsTrust>(std::move(*trust));
  }
  std::unique_ptr<GtkBackend> backend(new GtkBackend(std::move(state)));
  State* raw = backend->state_.get();
  GtkBackend* self = backend.get();
  raw->loop.loop_thread = std::this_thread::get_id();
  raw->loop.post = [self](Task task) { return self->post(std::move(task)); };
  return backend;
}

GtkBackend::GtkBackend(std::unique_ptr<State> state) : state_(std::move(state)) {}

GtkBackend::~GtkBackend() {
  if (GtkSettings* settings = gtk_settings_get_default()) g_signal_handlers_disconnect_by_data(settings, state_.get());
  state_->windows.clear();
}

const PlatformProfile& GtkBackend::profile() const { return state_->profile; }
bool GtkBackend::on_loop_thread() const { return state_->loop.on_loop_thread(); }

bool GtkBackend::may_run_now() const {
  if (!on_loop_thread()) return false;
  MutexLock lock(state_->mutex);
  return state_->running && !state_->stopped && state_->waiting == 0;
}

// The engine is linked into the program: when the program starts at all, the engine is there.
bool GtkBackend::webview_runtime_available() { return true; }

void GtkBackend::show_missing_runtime_dialog() { gtk::show_missing_runtime_dialog(); }

namespace {

// With the backend's debug messages on, a tick every 20 ms reports each turn of the loop that kept
// the window from answering for longer than 100 ms: the end-to-end tests read these lines to show
// that nothing a page sends stalls the window.
void watch_loop() {
  if (g_log_writer_default_would_drop(G_LOG_LEVEL_DEBUG, "velquor-gtk")) return;
  static gint64 last = 0;
  last = g_get_monotonic_time();
  g_timeout_add(20, [](gpointer) -> gboolean {
    const gint64 now = g_get_monotonic_time();
    const gint64 late_ms = (now - last) / 1000 - 20;
    if (late_ms > 100) g_log("velquor-gtk", G_LOG_LEVEL_DEBUG, "loop stall: %" G_GINT64_FORMAT " ms", late_ms);
    last = now;
    return G_SOURCE_CONTINUE;
  }, nullptr);
}

}  // namespace

int GtkBackend::run(LoopCallbacks callbacks) {
  State& state = *state_;
  state.callbacks = std::move(callbacks);
  {
    MutexLock lock(state.mutex);
    if (state.stopped) return state.status;
    state.running = true;
  }
  // Ready runs first once the loop turns, ahead of tasks posted before it started.
  auto* ready = new Task([this] {
    if (state_->callbacks.on_ready) state_->callbacks.on_ready();
  });
  g_idle_add_full(G_PRIORITY_HIGH, run_task, ready, free_task);
  watch_loop();
  gtk_main();
  MutexLock lock(state.mutex);
  state.running = false;
  state.stopped = true;
  return state.status;
}

void GtkBackend::stop_loop(int status) {
  bool quit = false;
  {
    MutexLock lock(state_->mutex);
    if (state_->stopped) return;
    state_->stopped = true;
    state_->status = status;
    quit = state_->running;
  }
  if (quit) gtk_main_quit();
}

bool GtkBackend::post(std::function<void()> task) {
  MutexLock lock(state_->mutex);
  if (state_->stopped) return false;
  // Counted as waiting until it starts (may_run_now). Nothing turns the loop once the backend
  // is gone, so the state outlives every task that runs.
  ++state_->waiting;
  auto* counted = new Task([state = state_.get(), task = std::move(task)] {
    {
      MutexLock lock(state->mutex);
      --state->waiting;
    }
    task();
  });
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, counted, free_task);
  return true;
}

Result<void, std::string> GtkBackend::create_window(const WindowSpec& window, WebviewSpec webview) {
  State& state = *state_;
  if (auto taken = state.windows.label_taken(window.label, webview.label)) return make_unexpected(*taken);
  std::string url = webview.url;
  auto native_webview = gtk::NativeWebview::create(std::move(webview), state.trust, state.loop);
  if (!native_webview) return make_unexpected(native_webview.error());
  // The dashboard's load starts before anything else is built: the window only needs to be
  // there, at its final size, when the page's first frame is painted.
  (*native_webview)->load(url);
  auto record = std::make_unique<WindowRecord>();
  record->window = std::make_unique<gtk::NativeWindow>(window, [this](const WindowEvent& event) {
    state_->report(event);
  });
  record->webview = std::move(*native_webview);
  record->window->set_content(record->webview->widget());
  WindowRecord& added = state.windows.add(window.label, std::move(record));
  if (state.app_menu) show_menu_bar(window.label);
  added.window->show();
  state.watch_theme();
  return {};
}

void GtkBackend::destroy_window(const std::string& label) {
  State& state = *state_;
  if (!state.windows.take(label)) return;
  // Reported from the loop, after the caller's own handling, as the engine reports destruction.
  post([this, label] { state_->report({WindowEventKind::destroyed, label}); });
}

std::vector<std::string> GtkBackend::window_labels() { return state_->windows.labels(); }

std::vector<std::pair<std::string, std::string>> GtkBackend::webviews() { return state_->windows.webviews(); }

void GtkBackend::evaluate_script(const std::string& webview, const std::string& script) {
  if (auto* record = state_->windows.find_webview(webview)) record->webview->evaluate(script);
}

std::optional<std::string> GtkBackend::webview_url(const std::string& webview) {
  auto* record = state_->windows.find_webview(webview);
  if (!record) return std::nullopt;
  return record->webview->url();
}

// The web view fills its window's client area, below the menu bar when there is one.
std::optional<PhysicalPosition> GtkBackend::webview_position(const std::string& webview) {
  auto* record = state_->windows.find_webview(webview);
  if (!record) return std::nullopt;
  GtkWidget* widget = record->webview->widget();
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(widget, GTK_WIDGET(record->window->window()), 0, 0, &x, &y)) x = y = 0;
  const int scale = gtk_widget_get_scale_factor(widget);
  return PhysicalPosition{x * scale, y * scale};
}

std::optional<PhysicalSize> GtkBackend::webview_size(const std::string& webview) {
  auto* record = state_->windows.find_webview(webview);
  if (!record) return std::nullopt;
  GtkWidget* widget = record->webview->widget();
  int scale = gtk_widget_get_scale_factor(widget);
  return PhysicalSize{static_cast<std::uint32_t>(std::max(gtk_widget_get_allocated_width(widget), 0) * scale),
                      static_cast<std::uint32_t>(std::max(gtk_widget_get_allocated_height(widget), 0) * scale)};
}

std::optional<WindowState> GtkBackend::window_state(const std::string& window) {
  auto* record = state_->windows.find_window(window);
  if (!record) return std::nullopt;
  state_->watch_theme();
  return gtk::read_window_state(*record->window, state_->theme);
}

std::vector<Monitor> GtkBackend::monitors() { return gtk::all_monitors(); }

std::optional<Monitor> GtkBackend::primary_monitor() { return gtk::primary_monitor(); }

std::optional<Monitor> GtkBackend::current_monitor(const std::string& window) {
  auto* record = state_->windows.find_window(window);
  if (!record) return std::nullopt;
  return gtk::monitor_of(record->window->window());
}

std::pair<double, double> GtkBackend::cursor_position() { return gtk::pointer_position(); }

bool GtkBackend::raise_window(const std::string& window) {
  auto* record = state_->windows.find_window(window);
  if (!record) return false;
  GtkWindow* native = record->window->window();
  gtk_window_deiconify(native);
  gtk_window_present(native);
  return true;
}

void GtkBackend::toggle_maximize(const std::string& window) {
  auto* record = state_->windows.find_window(window);
  if (!record) return;
  GtkWindow* native = record->window->window();
  if (gtk_window_is_maximized(native)) {
    gtk_window_unmaximize(native);
  } else {
    gtk_window_maximize(native);
  }
}

// The window manager moves the window with the pointer from where the press happened.
void GtkBackend::start_dragging(const std::string& window) {
  auto* record = state_->windows.find_window(window);
  if (!record) return;
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = display ? gdk_seat_get_pointer(gdk_display_get_default_seat(display)) : nullptr;
  if (!pointer) return;
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(record->window->window(), GDK_BUTTON_PRIMARY, x, y, gtk_get_current_event_time());
}

void GtkBackend::run_predefined(const std::string& window, const std::string& action) {
  auto* record = state_->windows.find_window(window);
  if (!record) return;
  GtkWindow* native = record->window->window();
  for (const char* name : editing_actions) {
    // WebKit's editing commands are named as the predefined entries are.
    if (action == name) return webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(record->webview->widget()), name);
  }
  if (action == "Minimize") {
    gtk_window_iconify(native);
  } else if (action == "Maximize") {
    toggle_maximize(window);
  } else if (action == "Fullscreen") {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(native));
    if (surface && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_FULLSCREEN)) {
      gtk_window_unfullscreen(native);
    } else {
      gtk_window_fullscreen(native);
    }
  } else if (action == "CloseWindow") {
    // As the close button: the shell decides.
    state_->report({WindowEventKind::close_requested, window});
  }
}

void GtkBackend::show_menu_bar(const std::string& window) {
  auto* record = state_->windows.find_window(window);
  if (!record) return;
  const auto& menu = record->menu ? record->menu : state_->app_menu;
  if (!menu) return record->window->set_menu_bar(nullptr);
  const PredefinedActions actions{is_desktop_action,
                                       [this, window](const std::string& action) { run_predefined(window, action); }};
  record->window->set_menu_bar(gtk::build_menu_bar(*menu, actions, record->window->accelerators()));
}

void GtkBackend::popup_menu(const std::string& window, MenuSpec menu, std::optional<PhysicalPosition> at) {
  auto* record = state_->windows.find_window(window);
  if (!record) return;
  std::optional<std::pair<int, int>> point;
  if (at) {
    const int scale = std::max(record->window->scale(), 1);
    point = std::make_pair(at->x / scale, at->y / scale);
  }
  const PredefinedActions actions{is_desktop_action,
                                       [this, window](const std::string& action) { run_predefined(window, action); }};
  record->window->popup(gtk::build_menu(menu, actions, nullptr), point);
}

void GtkBackend::set_window_menu(const std::string& window, std::optional<MenuSpec> menu) {
  auto* record = state_->windows.find_window(window);
  if (!record) return;
  record->menu = std::move(menu);
  show_menu_bar(window);
}

void GtkBackend::set_application_menu(std::optional<MenuSpec> menu) {
  state_->app_menu = std::move(menu);
  for (const auto& label : state_->windows.labels()) {
    if (auto* record = state_->windows.find_window(label); record && !record->menu) show_menu_bar(label);
  }
}

}  // namespace velquor::platform
