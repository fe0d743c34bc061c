#pragma once
// The task dialog shown when no WebView2 runtime is installed; blocks until dismissed.

namespace velquor::platform::win32 {

void show_missing_runtime_dialog();

}  // namespace velquor::platform::win32
