/*
 * Runs the print dialog as a blocking call and ties the operation's one reference to its outcome:
 * dropped at once if the user does not print, else by the finished handler.
 */
#include "platform/gtk/page_printing.h"

#include <cstdio>

namespace velquor::platform::gtk {

void show_print_dialog(WebKitWebView* view) {
  WebKitPrintOperation* operation = webkit_print_operation_new(view);
  // For a view outside any window this is the topmost widget, not a window, so the type is checked
  // before the cast.
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  const auto response =
      webkit_print_operation_run_dialog(operation, GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr);
  if (response != WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    g_object_unref(operation);
    return;
  }
  // The pages are printed once the dialog has closed: the operation is held until they are.
  g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer) {
                     std::fprintf(stderr, "printing failed: %s\n", error ? error->message : "unknown error");
                   }),
                   nullptr);
  g_signal_connect(operation, "finished", G_CALLBACK(+[](WebKitPrintOperation* done, gpointer) {
                     // Both handlers were connected with null data, so this match removes both.
                     // WebKit emits finished after failed as well, so the failed handler must not
                     // release the operation too.
                     g_signal_handlers_disconnect_matched(done, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, nullptr);
                     g_object_unref(done);
                   }),
                   nullptr);
}

}  // namespace velquor::platform::gtk
