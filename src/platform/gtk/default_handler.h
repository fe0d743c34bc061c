#pragma once
// Opening an address with the program the user chose for its kind (the desktop's default browser
// for web addresses, the mail program for mailto:).
#include <string>

#include <gtk/gtk.h>

namespace velquor::platform::gtk {

// Starts the handler without waiting for it; a failure is written to standard error.
void open_with_default_handler(GtkWidget* from, const std::string& address);

}  // namespace velquor::platform::gtk
