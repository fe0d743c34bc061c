#pragma once
// Files dragged from other programs over a window, reported as drag events with the files' paths
// and the pointer's position in the client area (physical pixels). The web view's own handling of
// outside drops is off, so the system offers them to the window that holds it.
#include <windows.h>
#include <ole2.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"
#include "platform/win32/com_ref.h"

namespace velquor::platform::win32 {

class FileDropTarget final : public ComObject<IDropTarget, IID_IDropTarget> {
 public:
  using Sink = std::function<void(WindowEvent)>;
  // A target for window; events go to sink without a window label.
  static ComRef<FileDropTarget> make(HWND window, Sink sink);
  // Reports nothing more: the window is going, while the system may still hold the target.
  void detach() { sink_ = nullptr; }

  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
  HRESULT STDMETHODCALLTYPE DragLeave() override;
  HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

 private:
  FileDropTarget(HWND window, Sink sink) : window_(window), sink_(std::move(sink)) {}
  void report(WindowEventKind kind, POINTL point, std::vector<std::string> paths = {});

  HWND window_;
  Sink sink_;
  bool files_ = false;  // the drag under way carries files
};

// The paths of the files a drag carries (none when it carries no files).
std::vector<std::string> dragged_paths(IDataObject* data);

}  // namespace velquor::platform::win32
