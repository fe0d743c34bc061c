#pragma once
// Downloads of one web view: each asks the user where to save it in the system's Save dialog
// first, proposed in the Downloads folder under a safe name, and writes nothing before that
// choice; the engine's own download flyout never shows. One dialog at a time: downloads that
// start while it is open are refused. The file is written beside the chosen place under a
// temporary name and moved there once complete; a cancelled or failed download leaves nothing.
#include "platform/loop_access.h"
#include "platform/win32/webview2_sdk.h"

namespace velquor::platform::win32 {

// Takes over webview's downloads (nothing on a runtime without them); the dialogs show over
// parent. Callbacks do nothing once alive has expired.
void save_downloads(ICoreWebView2* webview, HWND parent, LivenessWatch alive, LoopAccess loop);

}  // namespace velquor::platform::win32
