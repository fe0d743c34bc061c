#include "platform/gtk/default_handler.h"

#include <cstdio>

namespace velquor::platform::gtk {

void open_with_default_handler(GtkWidget* from, const std::string& address) {
  // The launch context places the started program on the shell's display and hands it the
  // user's activation.
  GdkAppLaunchContext* context = gdk_display_get_app_launch_context(gtk_widget_get_display(from));
  g_app_info_launch_default_for_uri_async(
      address.c_str(), G_APP_LAUNCH_CONTEXT(context), nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* address = static_cast<std::string*>(data);
        GError* error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
          std::fprintf(stderr, "cannot open %s: %s\n", address->c_str(), error ? error->message : "unknown error");
          g_clear_error(&error);
        }
        delete address;
      },
      new std::string(address));
  g_object_unref(context);
}

}  // namespace velquor::platform::gtk
