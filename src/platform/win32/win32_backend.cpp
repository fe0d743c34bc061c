#include "platform/win32/win32_backend.h"

#include <algorithm>

#include "platform/window_table.h"
#include "platform/win32/hresult_text.h"
#include "platform/win32/message_loop.h"
#include "platform/win32/missing_runtime_dialog.h"
#include "platform/win32/native_webview.h"
#include "platform/win32/native_window.h"
#include "platform/win32/screen_queries.h"
#include "platform/win32/webview2_handlers.h"
#include "platform/win32/webview2_runtime.h"
#include "platform/win32/wide.h"

namespace velquor::platform {
namespace {

using win32::hresult_text;

// The predefined menu actions a Win32 window performs; full screen is not switched from a menu.
bool supports_predefined(const std::string& action) { return is_desktop_action(action) && action != "Fullscreen"; }

// The page's editing commands, as the keys that ask the focused web view for them: WebView2 has
// no call that runs them, and a script's execCommand may not touch the clipboard.
constexpr std::pair<const char*, WORD> editing_keys[] = {
    {"Copy", 'C'}, {"Cut", 'X'}, {"Paste", 'V'}, {"SelectAll", 'A'}, {"Undo", 'Z'}, {"Redo", 'Y'},
};

// Sends the four events in a single SendInput call, so that no other keyboard input falls between
// them. They go to whatever has the keyboard focus, not to a window chosen here.
void press_with_control(WORD key) {
  INPUT inputs[4]{};
  const WORD keys[4] = {VK_CONTROL, key, key, VK_CONTROL};
  for (int i = 0; i < 4; ++i) {
    inputs[i].type = INPUT_KEYBOARD;
    inputs[i].ki.wVk = keys[i];
    // The first two entries press and the last two release in reverse order: for Copy, Ctrl down,
    // C down, C up, Ctrl up.
    if (i >= 2) inputs[i].ki.dwFlags = KEYEVENTF_KEYUP;
  }
  SendInput(4, inputs, sizeof(INPUT));
}

// What the engine answers to a creation, held by the answer's handler as well as by the waiter:
// a quit message ends the wait first, and the answer may still come from the loop that runs on.
template <typename T>
struct Answer {
  bool done = false;
  HRESULT result = E_FAIL;
  win32::ComRef<T> made;

  void take(HRESULT hr, T* object) {
    result = hr;
    if (SUCCEEDED(hr)) made = win32::ComRef<T>::share(object);
    done = true;
  }
};

using WindowRecord = NativeWindowRecord<win32::NativeWindow, win32::NativeWebview>;

}  // namespace

struct Win32Backend::State {
  PlatformProfile profile = PlatformProfile::for_windows();
  win32::MessageLoop loop;
  LoopAccess access;
  LoopCallbacks callbacks;
  win32::ComRef<ICoreWebView2Environment> environment;
  // Looked for once: the start-up check and the first web view's creation want the same answer,
  // and the loader's own search costs a few milliseconds each time.
  std::optional<std::optional<win32::RuntimeLocation>> runtime_found;
  WindowTable<WindowRecord> windows;
  std::optional<MenuSpec> app_menu;

  const std::optional<win32::RuntimeLocation>& runtime() {
    if (!runtime_found) runtime_found = win32::find_runtime();
    return *runtime_found;
  }

  void report(const WindowEvent& event) {
    // The callbacks are stored when the loop is run; an event before that has no receiver and is
    // dropped.
    if (callbacks.on_window_event) callbacks.on_window_event(event);
  }

  PredefinedActions predefined_actions(const std::string& window) {
    // Captures the label and not the record, so an action chosen after its window has gone finds
    // nothing in run_predefined and ends there.
    return {supports_predefined, [this, window](const std::string& action) { run_predefined(window, action); }};
  }

  void run_predefined(const std::string& window, const std::string& action) {
    auto* record = windows.find_window(window);
    if (!record) return;
    for (const auto& [name, key] : editing_keys) {
      // Editing actions end here. The window named by the label only has to exist; the keys
      // themselves follow the focus.
      if (action == name) return press_with_control(key);
    }
    if (action == "Minimize") {
      ShowWindow(record->window->hwnd(), SW_MINIMIZE);
    } else if (action == "Maximize") {
      record->window->toggle_maximize();
    } else if (action == "CloseWindow") {
      // As the close button: the shell decides.
      report({WindowEventKind::close_requested, window});
    }
  }

  // A window shows its own menu bar, else the application's.
  void show_menu_bar(const std::string& window) {
    auto* record = windows.find_window(window);
    if (!record) return;
    // Binds to one of the two stored menus without copying it. With neither set, the null pointer
    // below removes the bar.
    const auto& menu = record->menu ? record->menu : app_menu;
    record->window->set_menu_bar(menu ? &*menu : nullptr, predefined_actions(window));
  }

  // One environment for the process, made with the first web view's data folder and arguments.
  // A runtime being updated or still starting fails its first attempts; they are repeated for a
  // few seconds. A runtime found missing only now gets the missing-runtime dialog.
  Result<void, std::string> ensure_environment(const WebviewSpec& spec) {
    if (environment) return {};
    const auto& found = this->runtime();
    if (!found) return make_unexpected(std::string(missing_runtime_text));
    const win32::RuntimeLocation& runtime = *found;
    const ULONGLONG give_up = GetTickCount64() + retry_for_ms;
    for (DWORD pause = 100;; pause = std::min<DWORD>(pause * 2, 1000)) {
      auto attempt = try_environment(runtime, spec);
      if (!attempt) return make_unexpected(std::string("the event loop was asked to quit"));
      const HRESULT result = *attempt;
      if (SUCCEEDED(result) && environment) return {};
      if (win32::means_runtime_missing(result)) {
        win32::show_missing_runtime_dialog();
        return make_unexpected(std::string(missing_runtime_text));
      }
      if (!win32::may_pass_on_retry(result) || GetTickCount64() + pause > give_up) {
        return make_unexpected(hresult_text("creating the WebView2 environment", result));
      }
      if (!pause_loop(pause)) return make_unexpected(std::string("the event loop was asked to quit"));
    }
  }

  static constexpr ULONGLONG retry_for_ms = 5000;

  // One creation attempt's HRESULT; nothing when a quit message came while it was under way.
  std::optional<HRESULT> try_environment(const win32::RuntimeLocation& runtime, const WebviewSpec& spec) {
    auto answer = std::make_shared<Answer<ICoreWebView2Environment>>();
    HRESULT started = win32::create_environment(
        runtime, win32::to_wide(spec.data_folder), win32::to_wide(spec.browser_args),
        [answer](HRESULT hr, ICoreWebView2Environment* made) { answer->take(hr, made); });
    if (FAILED(started)) return started;
    if (!loop.wait_until([&] { return answer->done; })) return std::nullopt;
    if (SUCCEEDED(answer->result) && !answer->made) return E_POINTER;
    environment = answer->made;
    return answer->result;
  }

  // Keeps the loop answering for ms milliseconds; false when a quit message came.
  bool pause_loop(DWORD ms) {
    const ULONGLONG until = GetTickCount64() + ms;
    const UINT_PTR timer = SetTimer(nullptr, 0, ms, nullptr);
    const bool kept = loop.wait_until([&] { return GetTickCount64() >= until; });
    KillTimer(nullptr, timer);
    return kept;
  }

  Result<win32::ComRef<ICoreWebView2Controller>, std::string> make_controller(HWND parent) {
    auto answer = std::make_shared<Answer<ICoreWebView2Controller>>();
    HRESULT started = environment->CreateCoreWebView2Controller(
        parent, win32::ControllerCreated::make([answer](HRESULT hr, ICoreWebView2Controller* made) {
                  answer->take(hr, made);
                  return S_OK;
                }).get());
    if (FAILED(started)) return make_unexpected(hresult_text("creating the WebView2 controller", started));
    if (!loop.wait_until([&] { return answer->done; })) return make_unexpected(std::string("the event loop was asked to quit"));
    if (FAILED(answer->result) || !answer->made) {
      return make_unexpected(hresult_text("creating the WebView2 controller", answer->result));
    }
    return answer->made;
  }
};

Result<std::unique_ptr<Win32Backend>, std::string> Win32Backend::create() {
  // Single-threaded COM with OLE on top of it: file drops arrive through OLE.
  HRESULT com = OleInitialize(nullptr);
  if (FAILED(com) && com != RPC_E_CHANGED_MODE) return make_unexpected(hresult_text("OleInitialize", com));
  // Per-monitor DPI awareness (v2) is declared in the executable's manifest: set by a call it
  // would come after windows of OLE's and the runtime's own exist.
  auto state = std::make_unique<State>();
  std::unique_ptr<Win32Backend> backend(new Win32Backend(std::move(state)));
  Win32Backend* self = backend.get();
  backend->state_->access.loop_thread = std::this_thread::get_id();
  backend->state_->access.post = [self](std::function<void()> task) { return self->post(std::move(task)); };
  return backend;
}

Win32Backend::Win32Backend(std::unique_ptr<State> state) : state_(std::move(state)) {}

Win32Backend::~Win32Backend() {
  // Web views go before the environment they were made from. Doing both here, and not in State's
  // own destruction, means the loop and its access still exist while they close.
  state_->windows.clear();
  state_->environment.reset();
}

const PlatformProfile& Win32Backend::profile() const { return state_->profile; }
bool Win32Backend::on_loop_thread() const { return state_->access.on_loop_thread(); }

bool Win32Backend::webview_runtime_available() { return state_->runtime().has_value(); }

void Win32Backend::show_missing_runtime_dialog() { win32::show_missing_runtime_dialog(); }

int Win32Backend::run(LoopCallbacks callbacks) {
  // Stored before the loop starts, so that on_ready and events raised during it already have their
  // receiver.
  state_->callbacks = std::move(callbacks);
  return state_->loop.run([this] {
    if (state_->callbacks.on_ready) state_->callbacks.on_ready();
  });
}

void Win32Backend::stop_loop(int status) { state_->loop.stop(status); }

bool Win32Backend::post(std::function<void()> task) { return state_->loop.post(std::move(task)); }

bool Win32Backend::may_run_now() const { return state_->loop.may_run_now(); }

Result<void, std::string> Win32Backend::create_window(const WindowSpec& window, WebviewSpec webview) {
  State& state = *state_;
  if (auto taken = state.windows.label_taken(window.label, webview.label)) return make_unexpected(*taken);
  // A quit message while the engine was being waited for (the session is ending, or the program
  // was told to quit from outside) ends the program with the loop and status 0, as it would a
  // moment later: that is no failure to create the window.
  auto failed = [&state](std::string error) -> Result<void, std::string> {
    if (state.loop.quit_came()) return {};
    return make_unexpected(std::move(error));
  };
  if (auto ready = state.ensure_environment(webview); !ready) return failed(ready.error());

  auto record = std::make_unique<WindowRecord>();
  record->window = std::make_unique<win32::NativeWindow>(window, [this](const WindowEvent& event) {
    state_->report(event);
  });
  if (record->window->hwnd() == nullptr) {
    return make_unexpected(hresult_text("CreateWindowExW", HRESULT_FROM_WIN32(GetLastError())));
  }
  if (webview.drag_drop) record->window->accept_file_drops();
  auto controller = state.make_controller(record->window->hwnd());
  if (!controller) return failed(controller.error());
  std::string url = webview.url;
  auto native = win32::NativeWebview::attach(state.environment.get(), controller->get(), std::move(webview), state.access);
  if (!native) return make_unexpected(native.error());
  record->webview = std::move(*native);
  win32::NativeWebview* view = record->webview.get();
  view->set_bounds(record->window->client_rect());
  record->window->on_client_resized([view](RECT client) { view->set_bounds(client); });
  win32::NativeWindow* native_window = record->window.get();
  view->on_accelerator_key([native_window](UINT key) { return native_window->press_accelerator(key); });
  record->window->on_focus_wanted([view] { view->focus(); });
  record->window->on_moved([view] { view->parent_moved(); });
  // The same rule as for a raise the runtime asks for: only while the loop runs and the window is
  // still the backend's (one being closed has left the table already).
  record->window->on_raise_wanted(
      [this, label = window.label] { return state_->loop.running() && raise_window(label); });
  view->focus();
  view->load(url);
  record->window->show();
  state.windows.add(window.label, std::move(record));
  if (state.app_menu) state.show_menu_bar(window.label);
  return {};
}

void Win32Backend::destroy_window(const std::string& label) {
  State& state = *state_;
  // The record taken out is not kept, so window and web view close here. An unknown label, or a
  // second call for the same one, posts no event.
  if (!state.windows.take(label)) return;
  // Reported from the loop, after the caller's own handling, as a destroyed window is.
  post([this, label] { state_->report({WindowEventKind::destroyed, label}); });
}

std::vector<std::string> Win32Backend::window_labels() { return state_->windows.labels(); }

std::vector<std::pair<std::string, std::string>> Win32Backend::webviews() { return state_->windows.webviews(); }

void Win32Backend::evaluate_script(const std::string& webview, const std::string& script) {
  if (auto* record = state_->windows.find_webview(webview)) record->webview->evaluate(script);
}

std::optional<std::string> Win32Backend::webview_url(const std::string& webview) {
  auto* record = state_->windows.find_webview(webview);
  if (!record) return std::nullopt;
  return record->webview->url();
}

// The web view fills its window's client area.
std::optional<PhysicalPosition> Win32Backend::webview_position(const std::string& webview) {
  if (!state_->windows.find_webview(webview)) return std::nullopt;
  return PhysicalPosition{0, 0};
}

std::optional<PhysicalSize> Win32Backend::webview_size(const std::string& webview) {
  auto* record = state_->windows.find_webview(webview);
  if (!record) return std::nullopt;
  RECT bounds = record->webview->bounds();
  // Clamped before the cast, as a negative extent would wrap: -1 would become 4294967295.
  return PhysicalSize{static_cast<std::uint32_t>(std::max<LONG>(bounds.right - bounds.left, 0)),
                      static_cast<std::uint32_t>(std::max<LONG>(bounds.bottom - bounds.top, 0))};
}

std::optional<WindowState> Win32Backend::window_state(const std::string& window) {
  auto* record = state_->windows.find_window(window);
  if (!record) return std::nullopt;
  return record->window->state();
}

std::vector<Monitor> Win32Backend::monitors() { return win32::all_monitors(); }

std::optional<Monitor> Win32Backend::primary_monitor() { return win32::primary_monitor(); }

std::optional<Monitor> Win32Backend::current_monitor(const std::string& window) {
  auto* record = state_->windows.find_window(window);
  if (!record) return std::nullopt;
  return win32::monitor_of(record->window->hwnd());
}

std::pair<double, double> Win32Backend::cursor_position() { return win32::pointer_position(); }

void Win32Backend::toggle_maximize(const std::string& window) {
  if (auto* record = state_->windows.find_window(window)) record->window->toggle_maximize();
}

bool Win32Backend::raise_window(const std::string& window) {
  auto* record = state_->windows.find_window(window);
  if (!record) return false;
  record->window->raise();
  return true;
}

void Win32Backend::start_dragging(const std::string& window) {
  if (auto* record = state_->windows.find_window(window)) record->window->start_dragging();
}

void Win32Backend::popup_menu(const std::string& window, MenuSpec menu, std::optional<PhysicalPosition> at) {
  if (!state_->windows.find_window(window)) return;
  // Shown after the current task: the menu runs a loop of its own until it closes, and the
  // command that asked for it is answered first.
  post([this, window, menu = std::move(menu), at] {
    // Looked up again because the window may have been destroyed between the request and this
    // task.
    auto* record = state_->windows.find_window(window);
    if (!record) return;
    std::optional<POINT> point;
    if (at) point = POINT{static_cast<LONG>(at->x), static_cast<LONG>(at->y)};
    record->window->popup(menu, state_->predefined_actions(window), point);
  });
}

void Win32Backend::set_window_menu(const std::string& window, std::optional<MenuSpec> menu) {
  auto* record = state_->windows.find_window(window);
  if (!record) return;
  // Passing no menu clears the window's own one, and the call below then falls back to the
  // application's.
  record->menu = std::move(menu);
  state_->show_menu_bar(window);
}

void Win32Backend::set_application_menu(std::optional<MenuSpec> menu) {
  state_->app_menu = std::move(menu);
  for (const auto& label : state_->windows.labels()) {
    // Windows with a menu of their own keep it. For the others, clearing the application menu
    // removes the bar.
    if (auto* record = state_->windows.find_window(label); record && !record->menu) state_->show_menu_bar(label);
  }
}

}  // namespace velquor::platform
