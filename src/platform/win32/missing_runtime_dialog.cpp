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

}  // namespace

// Task dialogs need version 6 of the common controls, which the executable's manifest asks for.
void show_missing_runtime_dialog() {
  std::wstring text = L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from <a href=\"";
  text += download_page;
  text += L"\">";
  text += download_page;
  text += L"</a>\n\nYou may have it installed on another user account, but it is not available for this one.\n";

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = text.c_str();
  config.pfCallback = on_dialog_event;
  int button = 0;
  TaskDialogIndirect(&config, &button, nullptr, nullptr);
}

}  // namespace velquor::platform::win32
