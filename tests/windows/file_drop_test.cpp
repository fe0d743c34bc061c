#include <gtest/gtest.h>

#include <shlobj.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/file_drop.h"
#include "platform/win32/native_window.h"

namespace velquor::platform::win32 {
namespace {

// What Explorer hands over when files are dragged: the CF_HDROP list, nothing else. Without paths
// it stands for a drag of something else (text, a link), which has no such list.
class DraggedFiles final : public ComObject<IDataObject, IID_IDataObject> {
 public:
  static ComRef<IDataObject> make(const std::vector<std::wstring>& paths) {
    return ComRef<IDataObject>::adopt(new DraggedFiles(paths));
  }
  HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
    if (paths_.empty() || format->cfFormat != CF_HDROP || !(format->tymed & TYMED_HGLOBAL)) return DV_E_FORMATETC;
    std::wstring list;
    for (const auto& path : paths_) list += path + L'\0';
    list += L'\0';
    HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(drop + 1, list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = memory;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
    return !paths_.empty() && format->cfFormat == CF_HDROP ? S_OK : DV_E_FORMATETC;
  }
  HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

 private:
  explicit DraggedFiles(std::vector<std::wstring> paths) : paths_(std::move(paths)) {}
  std::vector<std::wstring> paths_;
};

// A file drag over the window, as OLE delivers it: enter with the paths, moves, the drop with the
// paths again, positions in the client area; a drag that carries no files is left alone.
TEST(FileDrops, DragOfFilesIsReportedWithPathsAndPositions) {
  ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
  WindowSpec spec;
  spec.label = "main";
  std::vector<WindowEvent> events;
  {
    NativeWindow window(spec, [&](const WindowEvent& event) { events.push_back(event); });
    window.show();
    window.accept_file_drops();
    POINT origin{0, 0};
    ClientToScreen(window.hwnd(), &origin);
    auto at = [&](LONG x, LONG y) { return POINTL{origin.x + x, origin.y + y}; };

    auto target = FileDropTarget::make(window.hwnd(), [&](WindowEvent event) {
      event.window = "main";
      events.push_back(std::move(event));
    });
    auto files = DraggedFiles::make({L"C:\\My Files\\report \u0627.pdf", L"C:\\stock.csv"});
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(target->DragEnter(files.get(), 0, at(10, 20), &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    target->DragOver(0, at(30, 40), &effect);
    target->DragLeave();
    target->DragEnter(files.get(), 0, at(1, 2), &effect);
    target->Drop(files.get(), 0, at(50, 60), &effect);

    auto empty = DraggedFiles::make({});
    effect = DROPEFFECT_COPY;
    target->DragEnter(empty.get(), 0, at(5, 5), &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    target->DragOver(0, at(6, 6), &effect);
    target->Drop(empty.get(), 0, at(7, 7), &effect);

    // Once the window is gone a target the system still holds reports nothing.
    target->detach();
    target->DragEnter(files.get(), 0, at(1, 1), &effect);
  }
  const std::vector<std::string> paths{"C:\\My Files\\report \u0627.pdf", "C:\\stock.csv"};
  std::vector<std::tuple<WindowEventKind, double, double, std::vector<std::string>>> seen;
  for (const auto& event : events) {
    if (event.kind >= WindowEventKind::drag_enter) seen.emplace_back(event.kind, event.x, event.y, event.paths);
  }
  using K = WindowEventKind;
  const decltype(seen) expected{{K::drag_enter, 10, 20, paths}, {K::drag_over, 30, 40, {}}, {K::drag_leave, 0, 0, {}},
                                {K::drag_enter, 1, 2, paths},   {K::drag_drop, 50, 60, paths}};
  EXPECT_EQ(seen, expected);
  OleUninitialize();
}

}  // namespace
}  // namespace velquor::platform::win32
