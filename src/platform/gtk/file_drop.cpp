/*
 * Turns the drag signals of one GTK widget into drag_enter, drag_over, drag_drop and drag_leave
 * events for the sink. The first motion that offers a URI list requests the data; on_data() stores
 * the paths and reports enter, after which further motions report over. A drop is reported at once
 * when the paths are known, otherwise when on_data() delivers them. A leave waits on a timer that
 * a new motion or a drop cancels, and reset() ends the drag.
 */
#include "platform/gtk/file_drop.h"

namespace velquor::platform::gtk {
namespace {

// GTK announces leave just before a drop; a leave that no drop follows within this time is real.
constexpr guint leave_settle_ms = 100;

// Gives an empty list when the selection holds no URIs. A URI that names no local file is skipped,
// so there may be fewer paths than URIs.
std::vector<std::string> file_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return paths;
  for (gchar** uri = uris; *uri; ++uri) {
    if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

}  // namespace

FileDrop::FileDrop(GtkWidget* widget, Sink sink)
    : widget_(widget), sink_(std::move(sink)), uri_list_(gdk_atom_intern_static_string("text/uri-list")) {
  g_signal_connect(widget_, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(widget_, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(widget_, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(widget_, "drag-data-received", G_CALLBACK(on_data), this);
}

// The timer and the signal handlers hold a raw pointer to this object, so both have to go before
// it does.
FileDrop::~FileDrop() {
  if (leave_timer_) g_source_remove(leave_timer_);
  g_signal_handlers_disconnect_by_data(widget_, this);
}

bool FileDrop::offers_files(GdkDragContext* context) const {
  for (GList* target = gdk_drag_context_list_targets(context); target; target = target->next) {
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list_) return true;
  }
  return false;
}

void FileDrop::set_position(gint x, gint y) {
  // GTK reports logical pixels: at scale factor 2 the point (100, 40) is stored as (200, 80).
  double scale = gtk_widget_get_scale_factor(widget_);
  x_ = x * scale;
  y_ = y * scale;
}

gboolean FileDrop::on_motion(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* self = static_cast<FileDrop*>(data);
  if (!self->active_ && !self->offers_files(context)) return FALSE;  // the engine's own drag
  if (self->leave_timer_) {
    g_source_remove(self->leave_timer_);
    self->leave_timer_ = 0;
  }
  self->set_position(x, y);
  if (!self->active_) {
    // Set before the request, since on_data() ignores data while no drag is active. It also keeps
    // later motions from asking again.
    self->active_ = true;
    gtk_drag_get_data(self->widget_, context, self->uri_list_, time);
  } else if (self->entered_) {
    WindowEvent event{WindowEventKind::drag_over};
    event.x = self->x_;
    event.y = self->y_;
    self->sink_(event);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void FileDrop::on_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* data, guint,
                       guint time, gpointer user) {
  auto* self = static_cast<FileDrop*>(user);
  if (!self->active_ || gtk_selection_data_get_target(data) != self->uri_list_) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  self->paths_ = file_paths(data);
  // A drop that comes before the first answer makes a second request, so data can arrive twice;
  // enter is reported only once.
  if (!self->entered_) {
    self->entered_ = true;
    WindowEvent event{WindowEventKind::drag_enter};
    event.paths = self->paths_;
    event.x = self->x_;
    event.y = self->y_;
    self->sink_(event);
  }
  if (self->dropping_) self->finish_drop(context, time);
}

gboolean FileDrop::on_drop(GtkWidget*, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
  auto* self = static_cast<FileDrop*>(data);
  if (!self->active_) return FALSE;
  if (self->leave_timer_) {
    g_source_remove(self->leave_timer_);
    self->leave_timer_ = 0;
  }
  self->set_position(x, y);
  self->dropping_ = true;
  if (self->entered_) {
    self->finish_drop(context, time);
  } else {
    gtk_drag_get_data(self->widget_, context, self->uri_list_, time);
  }
  return TRUE;
}

void FileDrop::finish_drop(GdkDragContext* context, guint time) {
  WindowEvent event{WindowEventKind::drag_drop};
  event.paths = paths_;
  event.x = x_;
  event.y = y_;
  // The event already holds its copy of the paths, which reset() clears. The sink is called last,
  // when the state is ready for another drag.
  reset();
  gtk_drag_finish(context, TRUE, FALSE, time);
  sink_(event);
}

void FileDrop::on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto* self = static_cast<FileDrop*>(data);
  if (!self->active_) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // A timer that is already running is kept, so a repeated leave does not lengthen the wait.
  if (!self->leave_timer_) self->leave_timer_ = g_timeout_add(leave_settle_ms, on_leave_settled, self);
}

gboolean FileDrop::on_leave_settled(gpointer data) {
  auto* self = static_cast<FileDrop*>(data);
  // Returning G_SOURCE_REMOVE ends this source, so its id must not stay behind for a later
  // g_source_remove().
  self->leave_timer_ = 0;
  if (self->active_ && !self->dropping_) {
    // Read before reset() clears it: a drag that left before its paths arrived was never reported
    // as entered, so it gets no leave either.
    bool entered = self->entered_;
    self->reset();
    if (entered) self->sink_(WindowEvent{WindowEventKind::drag_leave});
  }
  return G_SOURCE_REMOVE;
}

void FileDrop::reset() {
  active_ = entered_ = dropping_ = false;
  paths_.clear();
}

}  // namespace velquor::platform::gtk
