#pragma once
// One Win32 top-level window built from a WindowSpec, reporting its events as WindowEvents. It is
// per-monitor DPI aware: the window record's sizes are logical pixels, scaled by the monitor's DPI.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/menu.h"
#include "platform/types.h"
#include "platform/win32/file_drop.h"
#include "platform/win32/native_menu.h"

namespace velquor::platform::win32 {

using WindowEventSink = std::function<void(const WindowEvent&)>;

class NativeWindow {
 public:
  // Creates the window (hidden) with its title, sizes, position, frame and icon. Check hwnd().
  NativeWindow(const WindowSpec& spec, WindowEventSink sink);
  // Destroys the window with its content; no event is reported from here on.
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  const WindowSpec& spec() const { return spec_; }
  double scale() const;
  RECT client_rect() const;
  // Called with the client area's new size whenever it changes (the web view follows it).
  void on_client_resized(std::function<void(RECT)> follow) { follow_ = std::move(follow); }
  // Called whenever the keyboard focus belongs in the content: the window became active, got the
  // focus itself or came back from the taskbar.
  void on_focus_wanted(std::function<void()> focus) { focus_ = std::move(focus); }
  // Called whenever the window moves on the screen.
  void on_moved(std::function<void()> moved) { moved_ = std::move(moved); }
  // Asked when a later start of the program wants this window raised: true once it has been
  // raised. Unset, later starts are told it was not.
  void on_raise_wanted(std::function<bool()> raise) { raise_wanted_ = std::move(raise); }
  // Shows the window in its initial state (maximised, full-screen, focused) when it is visible.
  void show();
  WindowState state() const;
  void toggle_maximize();
  // To the front, restored if minimised (another start of the program asks for it).
  void raise();
  // Moves the window with the pointer, as a press on its title bar would.
  void start_dragging();
  // The menu bar (none: removed).
  void set_menu_bar(const MenuSpec* menu, const PredefinedActions& actions);
  // Shows menu as a context menu at a point of the client area in physical pixels, or at the
  // pointer, and runs the chosen entry's action once it has closed.
  void popup(const MenuSpec& menu, const PredefinedActions& actions, std::optional<POINT> at);
  // Runs the menu bar's entry whose accelerator is this key with the modifiers held now.
  bool press_accelerator(UINT virtual_key);
  // Reports files dragged from other programs as drag events (the loop thread must have OLE).
  void accept_file_drops();

  // The theme Windows applies to applications: "light" or "dark".
  static std::string system_theme();

 private:
  static LRESULT CALLBACK window_proc(HWND, UINT, WPARAM, LPARAM);
  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam);
  void report(WindowEvent event) const;
  void set_icon();
  void want_focus() const;
  void report_move();

  WindowSpec spec_;
  WindowEventSink sink_;
  std::function<void(RECT)> follow_;
  std::function<void()> focus_;
  std::function<void()> moved_;
  std::function<bool()> raise_wanted_;
  bool minimized_ = false;
  HWND hwnd_ = nullptr;
  HICON big_icon_ = nullptr;
  HICON small_icon_ = nullptr;
  std::string theme_;
  bool reporting_ = true;
  MenuCommands bar_commands_;
  ComRef<FileDropTarget> drop_target_;
};

}  // namespace velquor::platform::win32
