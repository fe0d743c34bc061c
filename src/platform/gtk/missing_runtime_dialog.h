#pragma once
// The one start-up dialog: the browser engine cannot be used on this machine.
namespace velquor::platform::gtk {

// Modal error dialog naming the missing engine and where to get it; returns once dismissed.
void show_missing_runtime_dialog();

}  // namespace velquor::platform::gtk
