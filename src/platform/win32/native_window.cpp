#include "platform/win32/native_window.h"

#include <shellscalingapi.h>

#include <cmath>
#include <cstring>

#include "os/instance_window_win.h"
#include "platform/win32/wide.h"
#include "platform/win32/window_placement.h"

namespace velquor::platform::win32 {
namespace {

constexpr const wchar_t* window_class = os::kMainWindowClass;
constexpr WORD executable_icon_id = 32512;

// The class is registered once per process, with the executable's icon group as its icon.
void register_window_class(WNDPROC proc) {
  // The static initializer runs once even if several windows are made, so the procedure of the
  // first call is the one registered. A failed registration shows up later, when CreateWindowExW
  // returns null.
  static const bool registered = [proc] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(executable_icon_id));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = window_class;
    return RegisterClassExW(&wc) != 0;
  }();
  (void)registered;
}

UINT monitor_dpi(HMONITOR monitor) {
  UINT x = 96, y = 96;
  // Falls back to 96, the DPI of 100 % scaling, when the monitor is unknown or the query fails.
  if (monitor == nullptr || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y))) return 96;
  return x;
}

// 96 DPI is scale 1, so 800 logical pixels at 144 DPI become 800 * 144 / 96 = 1200. The result is
// rounded to the nearest pixel, not cut off: 101 at 120 DPI is 126.25 and gives 126.
int scaled(double logical, UINT dpi) { return static_cast<int>(std::lround(logical * dpi / 96.0)); }

DWORD style_of(const WindowSpec& spec) {
  if (!spec.decorations) return WS_POPUP | (spec.resizable ? WS_THICKFRAME : 0);
  DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN;
  // The caption buttons need the system menu, so any one of them brings it in. A window that can
  // be minimized but not closed therefore still has a close button, which the constructor greys
  // out.
  if (spec.closable || spec.minimizable || spec.maximizable) style |= WS_SYSMENU;
  if (spec.resizable) style |= WS_THICKFRAME;
  if (spec.minimizable) style |= WS_MINIMIZEBOX;
  if (spec.maximizable) style |= WS_MAXIMIZEBOX;
  return style;
}

DWORD extended_style_of(const WindowSpec& spec) {
  DWORD style = 0;
  if (spec.always_on_top) style |= WS_EX_TOPMOST;
  // A tool window gets no taskbar button.
  if (spec.skip_taskbar) style |= WS_EX_TOOLWINDOW;
  return style;
}

// The outer size of a window whose client area is width x height physical pixels.
SIZE outer_size(double width, double height, DWORD style, DWORD ex_style, UINT dpi) {
  // The client size is scaled before the frame is added, because the frame's thickness is computed
  // for the DPI and does not scale with the logical size. For 800 x 600 at 144 DPI the rectangle
  // starts as 1200 x 900 and then grows by the frame.
  RECT rect{0, 0, scaled(width, dpi), scaled(height, dpi)};
  AdjustWindowRectExForDpi(&rect, style, FALSE, ex_style, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

HICON icon_from_rgba(const std::pair<PhysicalSize, std::string>& icon) {
  const auto& [size, rgba] = icon;
  // The copy loop below relies on this check: the pixel data must be exactly four bytes per pixel,
  // so a 32 x 32 icon needs 4096. Anything else gives no icon.
  if (size.width == 0 || size.height == 0 || rgba.size() != std::size_t{size.width} * size.height * 4) {
    return nullptr;
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = static_cast<LONG>(size.width);
  // A negative height makes the bitmap top-down, so its first row is the first row of the RGBA
  // data. A positive one would turn the icon upside down.
  header.bV5Height = -static_cast<LONG>(size.height);
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_RGB;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits,
                                   nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (color == nullptr) return nullptr;
  // The pixel memory belongs to the bitmap and goes away with it, so it is filled before the icon
  // is made and is not freed separately.
  auto* out = static_cast<unsigned char*>(bits);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {  // RGBA to BGRA
    out[i] = static_cast<unsigned char>(rgba[i + 2]);
    out[i + 1] = static_cast<unsigned char>(rgba[i + 1]);
    out[i + 2] = static_cast<unsigned char>(rgba[i]);
    out[i + 3] = static_cast<unsigned char>(rgba[i + 3]);
  }
  HBITMAP mask = CreateBitmap(static_cast<int>(size.width), static_cast<int>(size.height), 1, 1, nullptr);
  ICONINFO info{TRUE, 0, 0, mask, color};
  HICON result = CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not it succeeded.
  // The caller owns the icon that is returned.
  DeleteObject(mask);
  DeleteObject(color);
  return result;
}

}  // namespace

NativeWindow::NativeWindow(const WindowSpec& spec, WindowEventSink sink)
    : spec_(spec), sink_(std::move(sink)), theme_(system_theme()) {
  register_window_class(window_proc);
  const DWORD style = style_of(spec);
  const DWORD ex_style = extended_style_of(spec);
  // Placed on the primary monitor, at that monitor's scale.
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{sizeof info};
  GetMonitorInfoW(monitor, &info);
  const UINT dpi = monitor_dpi(monitor);
  const SIZE outer = outer_size(spec.width, spec.height, style, ex_style, dpi);
  const RECT& work = info.rcWork;
  std::optional<ScreenPoint> requested;
  if (!spec.center && spec.x && spec.y) requested = ScreenPoint{scaled(*spec.x, dpi), scaled(*spec.y, dpi)};
  const ScreenPoint at = place_window({work.left, work.top, work.right, work.bottom}, {outer.cx, outer.cy}, requested);
  hwnd_ = CreateWindowExW(ex_style, window_class, to_wide(spec.title).c_str(), style, at.x, at.y, outer.cx,
                          outer.cy, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  if (hwnd_ == nullptr) return;
  if (!spec.closable) EnableMenuItem(GetSystemMenu(hwnd_, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
  if (spec.content_protected) SetWindowDisplayAffinity(hwnd_, WDA_MONITOR);
  set_icon();
}

NativeWindow::~NativeWindow() {
  // Destroying the window sends messages synchronously, so reporting ends first and the sink hears
  // nothing from a window on its way out.
  reporting_ = false;
  if (drop_target_) {
    RevokeDragDrop(hwnd_);
    // The drop target's callback holds a plain pointer to this object, and OLE may hold references
    // to the target, so it is cut off explicitly and not just released.
    drop_target_->detach();
  }
  if (hwnd_ != nullptr) {
    // With the pointer cleared, the last messages from DestroyWindow go to the default procedure
    // instead of an object that is being torn down.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    DestroyWindow(hwnd_);
  }
  // The icons go after the window, which uses them until then but does not own them.
  if (big_icon_) DestroyIcon(big_icon_);
  if (small_icon_) DestroyIcon(small_icon_);
}

// The executable's icon group when it has one, else the window record's default icon.
void NativeWindow::set_icon() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // Loaded without LR_SHARED, so the icon belongs to this object and the destructor may destroy
  // it.
  big_icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(executable_icon_id), IMAGE_ICON,
                                            GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  small_icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(executable_icon_id), IMAGE_ICON,
                                              GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  if (big_icon_ == nullptr && spec_.icon) big_icon_ = icon_from_rgba(*spec_.icon);
  if (big_icon_) SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big_icon_));
  if (small_icon_) SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_));
}

double NativeWindow::scale() const { return GetDpiForWindow(hwnd_) / 96.0; }

// A client rectangle starts at 0, 0, so callers read right and bottom as width and height.
RECT NativeWindow::client_rect() const {
  RECT rect{};
  GetClientRect(hwnd_, &rect);
  return rect;
}

void NativeWindow::show() {
  // A window whose spec says it is not visible stays hidden, and none of the steps below apply.
  if (!spec_.visible) return;
  if (spec_.fullscreen) {
    MONITORINFO info{sizeof info};
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info);
    // Fullscreen drops the frame and covers the whole monitor, taskbar included, hence rcMonitor
    // and not rcWork. SWP_FRAMECHANGED below is needed for the new style to take effect on a
    // window that already exists.
    SetWindowLongPtrW(hwnd_, GWL_STYLE, WS_POPUP | WS_VISIBLE);
    const RECT& r = info.rcMonitor;
    SetWindowPos(hwnd_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_FRAMECHANGED);
  }
  // Maximized takes precedence over the focus choice. Without focus, a normal window appears but
  // leaves the active window as it is.
  int show = spec_.maximized ? SW_SHOWMAXIMIZED : (spec_.focus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
  ShowWindow(hwnd_, show);
  UpdateWindow(hwnd_);
  if (spec_.focus) SetForegroundWindow(hwnd_);
}

WindowState NativeWindow::state() const {
  WindowState state;
  // The extra character is room for the terminator. The string is then cut to the count actually
  // copied, as the reported length may be larger than the text.
  std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(hwnd_)) + 1, L'\0');
  title.resize(static_cast<std::size_t>(GetWindowTextW(hwnd_, title.data(), static_cast<int>(title.size()))));
  state.title = to_utf8(title);
  state.scale_factor = scale();
  RECT outer{};
  GetWindowRect(hwnd_, &outer);
  RECT client = client_rect();
  POINT origin{0, 0};
  ClientToScreen(hwnd_, &origin);
  state.outer_position = {outer.left, outer.top};
  state.outer_size = {static_cast<std::uint32_t>(outer.right - outer.left),
                      static_cast<std::uint32_t>(outer.bottom - outer.top)};
  state.inner_position = {origin.x, origin.y};
  state.inner_size = {static_cast<std::uint32_t>(client.right), static_cast<std::uint32_t>(client.bottom)};
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
  const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
  // After show has made the window fullscreen, its style has no caption bits. Both conditions are
  // needed, since an undecorated window lacks them too.
  state.fullscreen = spec_.fullscreen && !(style & WS_CAPTION);
  state.minimized = IsIconic(hwnd_);
  state.maximized = IsZoomed(hwnd_);
  HWND foreground = GetForegroundWindow();
  // Focus inside a child window, such as the web view's, counts as focus of this window.
  state.focused = foreground == hwnd_ || (foreground != nullptr && IsChild(hwnd_, foreground));
  // WS_CAPTION consists of two bits, so the whole mask is compared; a window with a border alone
  // would otherwise count as decorated.
  state.decorated = (style & WS_CAPTION) == WS_CAPTION;
  state.resizable = (style & WS_THICKFRAME) != 0;
  state.maximizable = (style & WS_MAXIMIZEBOX) != 0;
  state.minimizable = (style & WS_MINIMIZEBOX) != 0;
  // Read from the spec, because the style bits do not tell whether Close was greyed out.
  state.closable = spec_.closable;
  state.visible = IsWindowVisible(hwnd_);
  state.enabled = IsWindowEnabled(hwnd_);
  state.always_on_top = (ex_style & WS_EX_TOPMOST) != 0;
  state.theme = theme_;
  return state;
}

void NativeWindow::toggle_maximize() { ShowWindow(hwnd_, IsZoomed(hwnd_) ? SW_RESTORE : SW_MAXIMIZE); }

void NativeWindow::raise() {
  if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
  SetForegroundWindow(hwnd_);
}

void NativeWindow::start_dragging() {
  // The press that asked for it went to the web view's own window; the caption drag takes over.
  ReleaseCapture();
  // Pressing the caption starts the system's own move loop, so this call returns only when the
  // drag has ended. The mouse capture has to be released first, or the loop would not get the
  // mouse.
  SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

void NativeWindow::set_menu_bar(const MenuSpec* menu, const PredefinedActions& actions) {
  // SetMenu does not destroy the menu it replaces, so the old bar is remembered here and destroyed
  // once it is no longer attached.
  HMENU old = GetMenu(hwnd_);
  HMENU bar = menu ? bar_commands_.build(*menu, actions, false) : nullptr;
  // Clears the old actions and shortcuts, so that the accelerators of a removed bar stop working.
  if (!menu) bar_commands_ = MenuCommands{};
  // The client area changes with the bar, and the web view follows it through WM_SIZE.
  SetMenu(hwnd_, bar);
  if (old != nullptr) DestroyMenu(old);
  DrawMenuBar(hwnd_);
}

void NativeWindow::popup(const MenuSpec& menu, const PredefinedActions& actions, std::optional<POINT> at) {
  // These commands live on the stack, apart from the bar's, whose ids also start at 100. The
  // chosen action can therefore close this window without destroying the table it was looked up
  // in.
  MenuCommands commands;
  HMENU native = commands.build(menu, actions, true);
  POINT point{};
  if (at) {
    point = *at;
    // A given position is relative to the client area, while the menu call expects screen
    // coordinates.
    ClientToScreen(hwnd_, &point);
  } else {
    GetCursorPos(&point);
  }
  // A context menu closes as it should only when its window is in the foreground.
  SetForegroundWindow(hwnd_);
  // Blocks until the menu closes. TPM_RETURNCMD hands back the id directly instead of sending
  // WM_COMMAND, where it would be looked up among the bar's commands. A result of 0 means that
  // nothing was chosen.
  const auto chosen = static_cast<UINT>(TrackPopupMenuEx(
      native, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, point.x, point.y, hwnd_, nullptr));
  DestroyMenu(native);
  // Runs last, after the native menu is gone, and no member is touched afterwards, because the
  // action may end the window.
  if (chosen != 0) commands.choose(chosen);
}

void NativeWindow::accept_file_drops() {
  // A second call changes nothing. The target is kept only if registration succeeded, so the
  // destructor revokes just what was registered. RegisterDragDrop needs OLE to be initialized on
  // this thread.
  if (drop_target_) return;
  auto target = FileDropTarget::make(hwnd_, [this](WindowEvent event) { report(std::move(event)); });
  if (SUCCEEDED(RegisterDragDrop(hwnd_, target.get()))) drop_target_ = std::move(target);
}

bool NativeWindow::press_accelerator(UINT virtual_key) {
  // The high bit of the key state means that the key is down; the low bit is only the toggle state
  // and is masked out.
  auto held = [](int key) { return (GetKeyState(key) & 0x8000) != 0; };
  auto command = bar_commands_.command_for_key(virtual_key, held(VK_CONTROL), held(VK_SHIFT), held(VK_MENU),
                                               held(VK_LWIN) || held(VK_RWIN));
  return command && bar_commands_.choose(*command);
}

std::string NativeWindow::system_theme() {
  // Starts at 1, so a missing registry value leaves the theme at "light".
  DWORD light = 1;
  DWORD size = sizeof light;
  RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
               L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return light == 0 ? "dark" : "light";
}

void NativeWindow::want_focus() const {
  if (focus_) focus_();
}

void NativeWindow::report_move() {
  if (moved_) moved_();
}

void NativeWindow::report(WindowEvent event) const {
  // Takes the event by value so that the label can be filled in here; callers set only the kind
  // and the data that belongs to it.
  if (!reporting_ || !sink_) return;
  event.window = spec_.label;
  sink_(event);
}

LRESULT CALLBACK NativeWindow::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    auto* self = static_cast<NativeWindow*>(create->lpCreateParams);
    // Set here because handle uses hwnd_ for messages that arrive before CreateWindowExW returns.
    self->hwnd_ = hwnd;
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<NativeWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // Some messages, such as the first WM_GETMINMAXINFO, come before WM_NCCREATE, when no object is
  // bound yet. The same path serves the messages sent after the destructor has cleared the
  // pointer.
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  return self->handle(message, wparam, lparam);
}

LRESULT NativeWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
  // A later start of the program, which has given us the right to take the foreground. Whether
  // the window may come up is the backend's to say: not while it is being closed or the program
  // ends, when the later start is to wait and run by itself.
  static const UINT raise_message = RegisterWindowMessageW(os::kRaiseMessageName);
  if (message == raise_message && raise_message != 0) {
    return raise_wanted_ && raise_wanted_() ? os::kRaisedAnswer : 0;
  }
  switch (message) {
    case WM_COMMAND:
      // A menu bar's choice: no control sends it, and accelerators come from the web view.
      if (HIWORD(wparam) == 0 && lparam == 0 && bar_commands_.choose(LOWORD(wparam))) return 0;
      break;
    case WM_CLOSE:
      // The shell decides: the window goes when nothing in the page keeps it.
      report({WindowEventKind::close_requested});
      return 0;
    case WM_SIZE: {
      RECT client = client_rect();
      if (follow_) follow_(client);
      // Back from the taskbar: the focus the page had went with the minimising.
      const bool was_minimized = minimized_;
      minimized_ = wparam == SIZE_MINIMIZED;
      if (was_minimized && !minimized_) want_focus();
      if (wparam != SIZE_MINIMIZED) {
        WindowEvent event{WindowEventKind::resized};
        event.size = {static_cast<std::uint32_t>(client.right), static_cast<std::uint32_t>(client.bottom)};
        report(event);
      }
      return 0;
    }
    case WM_MOVING:
      report_move();
      break;
    case WM_MOVE: {
      report_move();
      RECT outer{};
      GetWindowRect(hwnd_, &outer);
      WindowEvent event{WindowEventKind::moved};
      event.position = {outer.left, outer.top};
      report(event);
      return 0;
    }
    case WM_ACTIVATE:
      report({LOWORD(wparam) == WA_INACTIVE ? WindowEventKind::blurred : WindowEventKind::focused});
      // Typing, Tab and accelerators reach the page only while its own window has the focus, which
      // an activation by Alt+Tab or the taskbar does not give it. A minimised window is activated
      // before it is restored; WM_SIZE moves the focus then.
      if (LOWORD(wparam) != WA_INACTIVE && HIWORD(wparam) == 0) {
        want_focus();
        return 0;
      }
      break;
    case WM_SETFOCUS:
      want_focus();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      const UINT dpi = GetDpiForWindow(hwnd_);
      const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_STYLE));
      const auto ex_style = static_cast<DWORD>(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
      if (spec_.min_width || spec_.min_height) {
        SIZE min = outer_size(spec_.min_width.value_or(0), spec_.min_height.value_or(0), style, ex_style, dpi);
        if (spec_.min_width) limits->ptMinTrackSize.x = min.cx;
        if (spec_.min_height) limits->ptMinTrackSize.y = min.cy;
      }
      if (spec_.max_width || spec_.max_height) {
        SIZE max = outer_size(spec_.max_width.value_or(0), spec_.max_height.value_or(0), style, ex_style, dpi);
        if (spec_.max_width) limits->ptMaxTrackSize.x = max.cx;
        if (spec_.max_height) limits->ptMaxTrackSize.y = max.cy;
      }
      return 0;
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      RECT client = client_rect();
      WindowEvent event{WindowEventKind::scale_changed};
      event.scale_factor = HIWORD(wparam) / 96.0;
      event.size = {static_cast<std::uint32_t>(client.right), static_cast<std::uint32_t>(client.bottom)};
      report(event);
      return 0;
    }
    case WM_SETTINGCHANGE:
      if (lparam != 0 && std::wcscmp(reinterpret_cast<const wchar_t*>(lparam), L"ImmersiveColorSet") == 0) {
        std::string theme = system_theme();
        if (theme != theme_) {
          theme_ = theme;
          WindowEvent event{WindowEventKind::theme_changed};
          event.theme = theme;
          report(event);
        }
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

}  // namespace velquor::platform::win32
