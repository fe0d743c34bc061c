#pragma once
// Downloads of one web view's engine context: each asks the user where to save it in the
// system's Save dialog first, proposed in the Downloads folder under a safe name, and writes
// nothing before that choice. One dialog at a time: downloads that start while it is open are
// refused. The file is written beside the chosen place under a temporary name and moved there
// once complete; a cancelled or failed download leaves nothing.
#include <memory>

#include <webkit2/webkit2.h>

namespace velquor::platform::gtk {

class DownloadSaving {
 public:
  // Takes over every download that context starts.
  explicit DownloadSaving(WebKitWebContext* context);
  // Cancels the downloads still running and removes their parts; a dialog still open answers
  // nothing.
  ~DownloadSaving();
  DownloadSaving(const DownloadSaving&) = delete;
  DownloadSaving& operator=(const DownloadSaving&) = delete;

  struct State;

 private:
  static void on_started(WebKitWebContext*, WebKitDownload*, gpointer);

  WebKitWebContext* context_;
  std::shared_ptr<State> state_;
};

}  // namespace velquor::platform::gtk
