#pragma once
// One GTK top-level window built from a WindowSpec, reporting its events as WindowEvents.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <gtk/gtk.h>

#include "platform/gtk/file_drop.h"
#include "platform/types.h"

namespace velquor::platform::gtk {

using WindowEventSink = std::function<void(const WindowEvent&)>;

class NativeWindow {
 public:
  // Builds the window with its title, sizes, position, frame and icon; not shown yet.
  NativeWindow(const WindowSpec& spec, WindowEventSink sink);
  // Stops the events and destroys the window with its content.
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  const std::string& label() const { return spec_.label; }
  const WindowSpec& spec() const { return spec_; }
  GtkWindow* window() const { return window_; }
  int scale() const;

  // Puts content in the window, with the shell's handling of file drags over it.
  void set_content(GtkWidget* content);
  // The menu bar above the content (null: none); replaces the previous one.
  void set_menu_bar(GtkWidget* bar);
  // The window's keyboard accelerators, for its menu bar.
  GtkAccelGroup* accelerators() const { return accelerators_; }
  // Shows menu as a context menu at (x, y) of the client area in logical pixels, or at the
  // pointer. The menu stays until the next one, so that its items outlive the menu's closing.
  void popup(GtkWidget* menu, std::optional<std::pair<int, int>> at);
  // Maps the window in its initial state (maximised, full-screen, focused) when it is visible.
  void show();
  void report(const WindowEvent& event) const { sink_(event); }
  // The current system theme reached the window.
  void report_theme(const std::string& theme) const;

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static void on_scale(GObject*, GParamSpec*, gpointer self);
  static void on_realize(GtkWidget*, gpointer self);

  WindowSpec spec_;
  WindowEventSink sink_;
  GtkWindow* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  GtkWidget* layout_ = nullptr;  // the menu bar above the content
  GtkWidget* menu_bar_ = nullptr;
  GtkWidget* popup_ = nullptr;
  GtkAccelGroup* accelerators_ = nullptr;
  std::unique_ptr<FileDrop> file_drop_;
  PhysicalSize last_size_;
  PhysicalPosition last_position_;
  bool configured_ = false;
};

}  // namespace velquor::platform::gtk
