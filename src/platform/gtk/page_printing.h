#pragma once
// Printing the page shown in a web view on Ctrl+P, as the engine itself does for window.print().
#include <webkit2/webkit2.h>

namespace velquor::platform::gtk {

// Shows the system's print dialog for view's page over its window; the pages chosen are printed
// after the dialog has closed, while the operation keeps itself alive.
void show_print_dialog(WebKitWebView* view);

}  // namespace velquor::platform::gtk
