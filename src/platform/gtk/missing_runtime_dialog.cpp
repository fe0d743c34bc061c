/*
 * Builds a modal GTK error box with a download link and blocks in it until the user responds; GTK
 * must already be initialised.
 */
#include "platform/gtk/missing_runtime_dialog.h"

#include <gtk/gtk.h>

namespace velquor::platform::gtk {

void show_missing_runtime_dialog() {
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK,
                                             "Could not find the WebKitGTK runtime.");
  gtk_window_set_title(GTK_WINDOW(dialog), "Error");
  gtk_message_dialog_format_secondary_markup(
      GTK_MESSAGE_DIALOG(dialog),
      "Make sure it is installed or download it from "
      "<a href=\"https://webkitgtk.org/\">https://webkitgtk.org/</a>\n\n"
      "You may have it installed on another user account, but it is not available for this one.\n");
  // Runs a nested main loop until there is a response. It leaves the dialog in existence, hence
  // the explicit destroy afterwards.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

}  // namespace velquor::platform::gtk
