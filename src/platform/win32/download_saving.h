#pragma once
// Downloads of one web view: each asks the user where to save it in the system's Save dialog
// first, proposed in the Downloads folder under a safe name, and writes nothing before that
// choice; the engine's own download flyout never shows. One dialog at a time: downloads that
// start while it is open are refused. The file is written beside the chosen place under a
// temporary name and moved there once complete; a cancelled or failed download leaves nothing.
#include <memory>

#include "platform/loop_access.h"
#include "platform/win32/webview2_sdk.h"

namespace velquor::platform::win32 {

class DownloadSaving {
 public:
  // Takes over webview's downloads (nothing on a runtime without them); the dialogs show over
  // parent. Loop thread only.
  DownloadSaving(ICoreWebView2* webview, HWND parent, LoopAccess loop);
  // Cancels the downloads still running and removes their parts; a dialog still open saves
  // nothing once it returns.
  ~DownloadSaving();
  DownloadSaving(const DownloadSaving&) = delete;
  DownloadSaving& operator=(const DownloadSaving&) = delete;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace velquor::platform::win32
