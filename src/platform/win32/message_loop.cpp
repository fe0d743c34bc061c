#include "platform/win32/message_loop.h"

namespace velquor::platform::win32 {
namespace {

constexpr const wchar_t* loop_class = L"VelquorMessageLoop";
constexpr UINT run_tasks_message = WM_APP + 1;
constexpr UINT stop_message = WM_APP + 2;

}  // namespace

MessageLoop::MessageLoop() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = loop_class;
  RegisterClassExW(&wc);
  // Windows delivers a window's messages to the thread that created it, so run must be called on
  // the thread that constructs this object.
  window_ = CreateWindowExW(0, loop_class, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

MessageLoop::~MessageLoop() {
  if (window_ != nullptr) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
}

int MessageLoop::run(std::function<void()> first) {
  {
    MutexLock lock(mutex_);
    if (stopped_) return status_;
    running_ = true;
    tasks_.push_front(std::move(first));
  }
  PostMessageW(window_, run_tasks_message, 0, 0);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  MutexLock lock(mutex_);
  running_ = false;
  stopped_ = true;  // a quit message from elsewhere ends the loop with status 0
  return status_;
}

void MessageLoop::stop(int status) {
  bool quit = false;
  {
    MutexLock lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
    status_ = status;
    quit = running_;
  }
  if (quit) PostMessageW(window_, stop_message, 0, 0);
}

bool MessageLoop::post(std::function<void()> task) {
  MutexLock lock(mutex_);
  if (stopped_) return false;
  tasks_.push_back(std::move(task));
  PostMessageW(window_, run_tasks_message, 0, 0);
  return true;
}

bool MessageLoop::running() {
  MutexLock lock(mutex_);
  return running_ && !stopped_;
}

bool MessageLoop::may_run_now() {
  if (std::this_thread::get_id() != thread_ || waiting_ > 0) return false;
  MutexLock lock(mutex_);
  return running_ && !stopped_ && tasks_.empty();
}

bool MessageLoop::wait_until(const std::function<bool()>& done) {
  ++waiting_;
  bool quit = false;
  WPARAM quit_code = 0;
  MSG msg;
  while (!done()) {
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      quit = true;
      quit_code = msg.wParam;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  --waiting_;
  if (quit) {
    quit_came_ = true;
    PostQuitMessage(static_cast<int>(quit_code));
  }
  PostMessageW(window_, run_tasks_message, 0, 0);  // what was held back
  return !quit;
}

void MessageLoop::run_tasks() {
  if (waiting_ > 0) return;
  for (;;) {
    std::function<void()> task;
    {
      MutexLock lock(mutex_);
      if (tasks_.empty()) return;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    task();
    if (waiting_ > 0) return;
  }
}

LRESULT CALLBACK MessageLoop::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<MessageLoop*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self != nullptr && message == run_tasks_message) {
    self->run_tasks();
    return 0;
  }
  if (self != nullptr && message == stop_message) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace velquor::platform::win32
