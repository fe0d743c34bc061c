#pragma once
// Files dragged over a web view are the shell's: reported as drag enter, over, drop and leave with
// their paths and positions (physical pixels of the window's client area), never handed to the page.
// Drags of anything but files stay with the engine.
#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "platform/types.h"

namespace velquor::platform::gtk {

class FileDrop {
 public:
  using Sink = std::function<void(WindowEvent)>;
  // Watches drags over widget (which must outlive this object); sink gets events without a label.
  FileDrop(GtkWidget* widget, Sink sink);
  ~FileDrop();
  FileDrop(const FileDrop&) = delete;
  FileDrop& operator=(const FileDrop&) = delete;

 private:
  static gboolean on_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static gboolean on_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
  static void on_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
  static void on_data(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData*, guint info,
                      guint time, gpointer self);
  static gboolean on_leave_settled(gpointer self);

  bool offers_files(GdkDragContext* context) const;
  void set_position(gint x, gint y);
  void finish_drop(GdkDragContext* context, guint time);
  void reset();

  GtkWidget* widget_;
  Sink sink_;
  GdkAtom uri_list_;
  bool active_ = false;    // a file drag is over the widget
  bool entered_ = false;   // its paths are known and drag-enter has been reported
  bool dropping_ = false;  // dropped before the paths arrived
  std::vector<std::string> paths_;
  double x_ = 0, y_ = 0;
  guint leave_timer_ = 0;
};

}  // namespace velquor::platform::gtk
