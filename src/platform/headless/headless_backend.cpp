/*
 * Keeps windows, web views, scripts and menu calls as records in memory, and runs posted tasks one
 * at a time on the thread that called run. Requests, messages, page loads and window events go in
 * through post, so they reach the application's handlers in queue order on that thread. mutex_
 * guards the records, the queue and the loop's flags; handlers are copied out under it and called
 * without it, so they may call back into the backend. changed_ wakes both the loop and the waiting
 * functions. After stop_loop, post refuses tasks and run drops those left.
 */
#include "platform/headless/headless_backend.h"

#include <algorithm>
#include <utility>

namespace velquor::platform {
namespace {

// One fixed screen of 1920 by 1080 at scale 1, whose work area is 40 pixels shorter.
Monitor test_monitor() {
  return {"Headless-1", {1920, 1080}, {0, 0}, {0, 0}, {1920, 1040}, 1.0};
}

}  // namespace

HeadlessBackend::HeadlessBackend(PlatformProfile profile) : profile_(std::move(profile)) {}

int HeadlessBackend::run(LoopCallbacks callbacks) {
  // The calling thread becomes the loop's thread, noted before on_ready or a task can run.
  loop_thread_ = std::this_thread::get_id();
  callbacks_ = std::move(callbacks);
  {
    MutexLock lock(mutex_);
    running_ = true;
  }
  // Called without the lock, so that it can create windows and post tasks. Those tasks wait until
  // it has returned.
  if (callbacks_.on_ready) callbacks_.on_ready();
  {
    MutexLock lock(mutex_);
    // Set only after on_ready has returned, so wait_until_ready also waits for what on_ready sets
    // up.
    ready_ = true;
  }
  changed_.notify_all();
  for (;;) {
    std::function<void()> task;
    {
      MutexLock lock(mutex_);
      while (!stopped_ && tasks_.empty()) changed_.wait(mutex_);
      // Stopping wins over queued tasks: whatever is still in the queue is not run.
      if (stopped_) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // Runs with the lock released, since a task may post, stop the loop or change records.
    task();
  }
  // The loop's callbacks, its unrun tasks and the web views' handlers hold the application: like a
  // real engine's, they are gone with the loop, so that the application can be destroyed. The
  // records stay for inspection. They are destroyed outside the lock, which their destruction may
  // need.
  LoopCallbacks callbacks_done;
  // Declared before the lock on purpose: locals are destroyed in reverse order, so the lock is
  // released first and the dropped functions die after it.
  std::deque<std::function<void()>> tasks_dropped;
  std::vector<WebviewSpec> handlers_dropped;
  MutexLock lock(mutex_);
  running_ = false;
  callbacks_done = std::exchange(callbacks_, {});
  tasks_dropped.swap(tasks_);
  for (auto& [label, record] : webviews_) {
    WebviewSpec& handlers = handlers_dropped.emplace_back();
    // Swapping with empty members takes just the handlers out; the rest of each spec stays
    // readable through webview_spec.
    handlers.schemes.swap(record.spec.schemes);
    handlers.on_message.swap(record.spec.on_message);
    handlers.on_navigation.swap(record.spec.on_navigation);
    handlers.on_page_load.swap(record.spec.on_page_load);
  }
  return status_;
}

// The first call decides the status: after stop_loop(3) and then stop_loop(0), run returns 3.
void HeadlessBackend::stop_loop(int status) {
  {
    MutexLock lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    status_ = status;
  }
  changed_.notify_all();
}

// Requires an empty queue as well as the loop thread, so that work done at once does not overtake
// tasks posted earlier.
bool HeadlessBackend::may_run_now() const {
  if (!on_loop_thread()) return false;
  MutexLock lock(mutex_);
  return running_ && !stopped_ && tasks_.empty();
}

// Tasks posted before run starts are kept and run after on_ready. False means that the loop was
// stopped and the task will not run.
bool HeadlessBackend::post(std::function<void()> task) {
  {
    MutexLock lock(mutex_);
    if (stopped_) return false;
    tasks_.push_back(std::move(task));
  }
  changed_.notify_all();
  return true;
}

Result<void, std::string> HeadlessBackend::create_window(const WindowSpec& window, WebviewSpec webview) {
  MutexLock lock(mutex_);
  // Checked before anything is stored, so a refused call leaves the existing window and its web
  // view as they were.
  if (windows_.contains(window.label)) {
    return make_unexpected("a window with label `" + window.label + "` already exists");
  }
  WindowState state;
  state.title = window.title;
  state.inner_size = {static_cast<std::uint32_t>(window.width), static_cast<std::uint32_t>(window.height)};
  // The outer size is the inner one plus a fixed 16 by 39: a window of 800 by 600 reports 816 by
  // 639.
  state.outer_size = {state.inner_size.width + 16, state.inner_size.height + 39};
  state.maximized = window.maximized;
  state.fullscreen = window.fullscreen;
  state.focused = window.focus;
  state.decorated = window.decorations;
  state.resizable = window.resizable;
  state.maximizable = window.maximizable;
  state.minimizable = window.minimizable;
  state.closable = window.closable;
  state.visible = window.visible;
  state.always_on_top = window.always_on_top;
  windows_[window.label] = {window, state};
  window_order_.push_back(window.label);
  // Label and URL are copied first, because the spec is moved into the record below.
  std::string label = webview.label;
  std::string url = webview.url;
  webviews_[label] = {std::move(webview), window.label, url, {}};
  webview_order_.push_back(label);
  return {};
}

void HeadlessBackend::destroy_window(const std::string& label) {
  {
    MutexLock lock(mutex_);
    // An unknown label ends here, so destroying a window twice reports one event.
    if (!windows_.erase(label)) return;
    std::erase(window_order_, label);
    for (auto it = webviews_.begin(); it != webviews_.end();) {
      if (it->second.window == label) {
        // The order list is cleaned first: the key belongs to the map's node and is gone once that
        // is erased.
        std::erase(webview_order_, it->first);
        it = webviews_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // A real engine reports the destruction after the fact, from its loop.
  post([this, label] {
    // Posted after the lock is released, as post takes it too. By the time the callback runs, the
    // window and its web views are no longer in the records.
    if (callbacks_.on_window_event) callbacks_.on_window_event({WindowEventKind::destroyed, label});
  });
}

std::vector<std::string> HeadlessBackend::window_labels() {
  MutexLock lock(mutex_);
  return window_order_;
}

std::vector<std::pair<std::string, std::string>> HeadlessBackend::webviews() {
  MutexLock lock(mutex_);
  std::vector<std::pair<std::string, std::string>> out;
  // The order list and the map have to hold the same labels, or at() throws.
  for (const auto& label : webview_order_) out.emplace_back(webviews_.at(label).window, label);
  return out;
}

// The script is recorded, not run. The notification wakes wait_for_scripts.
void HeadlessBackend::evaluate_script(const std::string& webview, const std::string& script) {
  {
    MutexLock lock(mutex_);
    auto it = webviews_.find(webview);
    if (it == webviews_.end()) return;
    it->second.scripts.push_back(script);
  }
  changed_.notify_all();
}

std::optional<std::string> HeadlessBackend::webview_url(const std::string& webview) {
  MutexLock lock(mutex_);
  auto it = webviews_.find(webview);
  if (it == webviews_.end()) return std::nullopt;
  return it->second.url;
}

std::optional<PhysicalPosition> HeadlessBackend::webview_position(const std::string& webview) {
  MutexLock lock(mutex_);
  if (!webviews_.contains(webview)) return std::nullopt;
  return PhysicalPosition{0, 0};
}

std::optional<PhysicalSize> HeadlessBackend::webview_size(const std::string& webview) {
  MutexLock lock(mutex_);
  auto it = webviews_.find(webview);
  if (it == webviews_.end()) return std::nullopt;
  // A web view fills its window, so the window's inner size is its own. at() relies on
  // destroy_window removing a window's web views together with it.
  return windows_.at(it->second.window).state.inner_size;
}

std::optional<WindowState> HeadlessBackend::window_state(const std::string& window) {
  MutexLock lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return std::nullopt;
  return it->second.state;
}

std::vector<Monitor> HeadlessBackend::monitors() { return {test_monitor()}; }
std::optional<Monitor> HeadlessBackend::primary_monitor() { return test_monitor(); }

std::optional<Monitor> HeadlessBackend::current_monitor(const std::string& window) {
  MutexLock lock(mutex_);
  if (!windows_.contains(window)) return std::nullopt;
  return test_monitor();
}

void HeadlessBackend::toggle_maximize(const std::string& window) {
  MutexLock lock(mutex_);
  auto it = windows_.find(window);
  // Flips the flag alone; the recorded sizes stay and no event is sent.
  if (it != windows_.end()) it->second.state.maximized = !it->second.state.maximized;
}

bool HeadlessBackend::raise_window(const std::string& window) {
  MutexLock lock(mutex_);
  auto it = windows_.find(window);
  if (it == windows_.end()) return false;
  it->second.state.minimized = false;
  it->second.state.focused = true;
  // Counts each call, even for a window already in front, so that raised can tell how often it was
  // asked for.
  ++it->second.raised;
  return true;
}

int HeadlessBackend::raised(const std::string& label) {
  MutexLock lock(mutex_);
  auto it = windows_.find(label);
  return it == windows_.end() ? 0 : it->second.raised;
}

void HeadlessBackend::start_dragging(const std::string&) {}

// The three menu functions append to one list, which keeps their calls in order for menu_calls and
// choose_menu_entry.
void HeadlessBackend::popup_menu(const std::string& window, MenuSpec menu, std::optional<PhysicalPosition> at) {
  MutexLock lock(mutex_);
  menu_calls_.push_back({MenuCall::Kind::popup, window, std::move(menu), at});
}

void HeadlessBackend::set_window_menu(const std::string& window, std::optional<MenuSpec> menu) {
  MutexLock lock(mutex_);
  menu_calls_.push_back({MenuCall::Kind::window_menu, window, std::move(menu), std::nullopt});
}

void HeadlessBackend::set_application_menu(std::optional<MenuSpec> menu) {
  MutexLock lock(mutex_);
  menu_calls_.push_back({MenuCall::Kind::application_menu, {}, std::move(menu), std::nullopt});
}

std::vector<HeadlessBackend::MenuCall> HeadlessBackend::menu_calls() {
  MutexLock lock(mutex_);
  return menu_calls_;
}

namespace {

// Searches depth first. An entry with the right id but no action is passed over, and the search
// goes on into its children and the entries after it.
const MenuEntry* find_entry(const MenuSpec& entries, const std::string& id) {
  for (const auto& entry : entries) {
    if (entry.id == id && entry.on_activate) return &entry;
    if (const auto* found = find_entry(entry.children, id)) return found;
  }
  return nullptr;
}

}  // namespace

bool HeadlessBackend::choose_menu_entry(const std::string& id) {
  std::function<void()> activate;
  {
    MutexLock lock(mutex_);
    // Newest call first, so an id used in several menus means the latest one. Calls that removed a
    // menu carry none and are skipped.
    for (auto call = menu_calls_.rbegin(); call != menu_calls_.rend() && !activate; ++call) {
      if (!call->menu) continue;
      if (const auto* entry = find_entry(*call->menu, id)) activate = entry->on_activate;
    }
  }
  // The action runs later on the loop thread. False means that no entry with an action was found
  // or the loop has stopped.
  return activate && post(std::move(activate));
}

bool HeadlessBackend::wait_until_ready(std::chrono::milliseconds timeout) {
  // One deadline for the whole wait: changed_ is also signalled for tasks and scripts, and such
  // wake-ups must not extend the timeout.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  MutexLock lock(mutex_);
  while (!ready_) {
    if (!changed_.wait_until(mutex_, deadline)) return ready_;
  }
  return true;
}

std::shared_future<SchemeResponse> HeadlessBackend::send_scheme_request(const std::string& webview,
                                                                        const std::string& scheme,
                                                                        SchemeRequest request) {
  // Shared because a std::function must be copyable and a promise is not. If its last holder goes
  // without answering, the future reports a broken promise.
  auto promise = std::make_shared<std::promise<SchemeResponse>>();
  std::shared_future<SchemeResponse> answer = promise->get_future().share();
  // Like the engine's reader, the body is not kept past the page-input limit.
  if (request.body.size() > max_page_input) {
    request.body.clear();
    request.body_too_large = true;
  }
  post([this, webview, scheme, promise, request = std::move(request)]() mutable {
    SchemeHandler handler;
    {
      MutexLock lock(mutex_);
      auto it = webviews_.find(webview);
      // Returning without an answer drops the promise, so get() on the future throws instead of
      // waiting for ever. An unregistered scheme ends the same way.
      if (it == webviews_.end()) return;
      auto found = it->second.spec.schemes.find(scheme);
      if (found == it->second.spec.schemes.end()) return;
      handler = found->second;
    }
    auto once = std::make_shared<std::once_flag>();
    handler(std::move(request), [promise, once](SchemeResponse response) {
      // A second set_value would throw, so later answers are ignored, whichever thread they come
      // from.
      std::call_once(*once, [&] { promise->set_value(std::move(response)); });
    });
  });
  return answer;
}

void HeadlessBackend::post_message(const std::string& webview, std::string message,
                                   std::optional<std::string> sender_url) {
  post([this, webview, message = std::move(message), sender_url = std::move(sender_url)] {
    std::function<void(std::string, std::string)> handler;
    std::string url;
    {
      MutexLock lock(mutex_);
      auto it = webviews_.find(webview);
      if (it == webviews_.end()) return;
      handler = it->second.spec.on_message;
      // Without a sender URL the page's URL is read when the task runs, so a set_page_url made in
      // the meantime counts.
      url = sender_url.value_or(it->second.url);
    }
    if (handler) handler(message, url);
  });
}

// Changes the record alone; load_page is the one that also calls the page-load handler.
void HeadlessBackend::set_page_url(const std::string& webview, std::string url) {
  MutexLock lock(mutex_);
  auto it = webviews_.find(webview);
  if (it != webviews_.end()) it->second.url = std::move(url);
}

void HeadlessBackend::load_page(const std::string& webview, std::string url) {
  post([this, webview, url = std::move(url)] {
    std::function<void(const std::string&, bool)> handler;
    {
      MutexLock lock(mutex_);
      auto it = webviews_.find(webview);
      if (it == webviews_.end()) return;
      handler = it->second.spec.on_page_load;
      // Recorded before the handler runs, so webview_url already gives the new address inside it,
      // and also when there is no handler.
      it->second.url = url;
    }
    if (!handler) return;
    // The handler is called twice for a load, first with true and then with false, within one
    // task, so no other task comes between.
    handler(url, true);
    handler(url, false);
  });
}

std::vector<std::string> HeadlessBackend::scripts(const std::string& webview) {
  MutexLock lock(mutex_);
  auto it = webviews_.find(webview);
  return it == webviews_.end() ? std::vector<std::string>{} : it->second.scripts;
}

bool HeadlessBackend::wait_for_scripts(const std::string& webview, std::size_t count,
                                       std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  MutexLock lock(mutex_);
  // Counts the scripts since the web view was created, not since this call. An unknown web view
  // does not satisfy even a count of 0.
  auto evaluated = [&]() REQUIRES(mutex_) {
    auto it = webviews_.find(webview);
    return it != webviews_.end() && it->second.scripts.size() >= count;
  };
  while (!evaluated()) {
    // When the time is up the condition is tested once more, so a script that arrived at the last
    // moment still counts.
    if (!changed_.wait_until(mutex_, deadline)) return evaluated();
  }
  return true;
}

void HeadlessBackend::send_window_event(WindowEvent event) {
  post([this, event = std::move(event)] {
    if (callbacks_.on_window_event) callbacks_.on_window_event(event);
  });
}

std::optional<WindowSpec> HeadlessBackend::window_spec(const std::string& label) {
  MutexLock lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second.spec;
}

// After run has returned, the copy lacks the scheme, message, navigation and page-load handlers,
// which the loop took with it.
std::optional<WebviewSpec> HeadlessBackend::webview_spec(const std::string& label) {
  MutexLock lock(mutex_);
  auto it = webviews_.find(label);
  if (it == webviews_.end()) return std::nullopt;
  return it->second.spec;
}

// Replaces the whole state without sending an event; webview_size follows its inner size.
void HeadlessBackend::set_window_state(const std::string& label, WindowState state) {
  MutexLock lock(mutex_);
  auto it = windows_.find(label);
  if (it != windows_.end()) it->second.state = std::move(state);
}

// Blocks until the task has run, so it must be called from a thread other than the loop's, which
// would wait for itself. If the loop has already stopped, it returns without running the task.
void HeadlessBackend::run_on_loop(std::function<void()> task) {
  std::promise<void> done;
  auto finished = done.get_future();
  // Capturing by reference works because this frame waits below until set_value has been called.
  if (!post([&] {
        task();
        done.set_value();
      })) {
    return;
  }
  finished.wait();
}

}  // namespace velquor::platform
