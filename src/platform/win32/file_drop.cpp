/*
 * Turns OLE drag callbacks into window events for sink_. DragEnter reads the paths and notes in
 * files_ whether there are any; DragOver and DragLeave receive no data object and go by that flag,
 * while Drop reads the paths afresh. Once detach has emptied sink_, the callbacks still answer the
 * system but report nothing.
 */
#include "platform/win32/file_drop.h"

#include <shellapi.h>

#include "platform/win32/wide.h"

namespace velquor::platform::win32 {

ComRef<FileDropTarget> FileDropTarget::make(HWND window, Sink sink) {
  return ComRef<FileDropTarget>::adopt(new FileDropTarget(window, std::move(sink)));
}

std::vector<std::string> dragged_paths(IDataObject* data) {
  std::vector<std::string> paths;
  if (data == nullptr) return paths;
  FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&format, &medium))) return paths;
  if (auto drop = static_cast<HDROP>(GlobalLock(medium.hGlobal))) {
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      // The length query leaves out the terminator, so a 10-character path gets a buffer of 11;
      // the second call returns 10, and the resize trims the spare character.
      std::wstring path(DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
      path.resize(DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size())));
      if (!path.empty()) paths.push_back(to_utf8(path));
    }
    GlobalUnlock(medium.hGlobal);
  }
  ReleaseStgMedium(&medium);
  return paths;
}

void FileDropTarget::report(WindowEventKind kind, POINTL point, std::vector<std::string> paths) {
  if (!sink_) return;
  POINT client{point.x, point.y};
  // OLE gives screen coordinates: with the client area's corner at (100, 50), the point (130, 70)
  // becomes (30, 20).
  ScreenToClient(window_, &client);
  WindowEvent event{kind};
  event.x = client.x;
  event.y = client.y;
  event.paths = std::move(paths);
  // A copy: the page's handling may close the window, and detach this target on the way.
  Sink sink = sink_;
  sink(std::move(event));
}

HRESULT FileDropTarget::DragEnter(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
  std::vector<std::string> paths = dragged_paths(data);
  files_ = !paths.empty();
  // Anything but files (text, links) is not the shell's to take.
  if (effect) *effect = files_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  if (files_) report(WindowEventKind::drag_enter, point, std::move(paths));
  return S_OK;
}

HRESULT FileDropTarget::DragOver(DWORD, POINTL point, DWORD* effect) {
  if (effect) *effect = files_ ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  if (files_) report(WindowEventKind::drag_over, point);
  return S_OK;
}

HRESULT FileDropTarget::DragLeave() {
  if (files_) {
    files_ = false;
    WindowEvent event{WindowEventKind::drag_leave};
    if (Sink sink = sink_) sink(std::move(event));
  }
  return S_OK;
}

HRESULT FileDropTarget::Drop(IDataObject* data, DWORD, POINTL point, DWORD* effect) {
  std::vector<std::string> paths = dragged_paths(data);
  const bool files = !paths.empty();
  // OLE calls either Drop or DragLeave to end a drag, not both, so the flag is cleared here too.
  files_ = false;
  if (effect) *effect = files ? DROPEFFECT_COPY : DROPEFFECT_NONE;
  if (files) report(WindowEventKind::drag_drop, point, std::move(paths));
  return S_OK;
}

}  // namespace velquor::platform::win32
