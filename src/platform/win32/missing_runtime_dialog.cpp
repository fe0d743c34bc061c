#include "platform/win32/missing_runtime_dialog.h"

#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <string>

namespace velquor::platform::win32 {
namespace {

constexpr const wchar_t* download_page = L"https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// A link in the text opens its target with the system's default handler, shown normally.
HRESULT CALLBACK on_dialog_event(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED) {
    ShellExecuteW(nullptr, L"open", reinterpret_cast<LPCWSTR>(lparam), nullptr, nullptr, SW_SHOWNORMAL);
  }
  return S_OK;
}

// The dialog's text, with the download page as a task-dialog link or as plain text.
std::wstring dialog_text(bool link) {
  std::wstring page = download_page;
  std::wstring text = L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from ";
  text += link ? L"<a href=\"" + page + L"\">" + page + L"</a>" : page;
  text += L"\n\nYou may have it installed on another user account, but it is not available for this one.\n";
  return text;
}

}  // namespace

// Task dialogs need version 6 of the common controls, which the executable's manifest asks for.
void show_missing_runtime_dialog() {
  const std::wstring text = dialog_text(true);

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = text.c_str();
  config.pfCallback = on_dialog_event;
  // Looked up rather than imported: only version 6 of the library has it, and a program without
  // the manifest would otherwise not start at all.
  using TaskDialogFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
  HMODULE controls = LoadLibraryW(L"comctl32.dll");
  auto task_dialog = controls ? reinterpret_cast<TaskDialogFn>(
                                    reinterpret_cast<void*>(GetProcAddress(controls, "TaskDialogIndirect")))
                              : nullptr;
  int button = 0;
  if (task_dialog == nullptr || FAILED(task_dialog(&config, &button, nullptr, nullptr))) {
    MessageBoxW(nullptr, dialog_text(false).c_str(), L"Error", MB_OK | MB_ICONERROR);
  }
}

}  // namespace velquor::platform::win32
