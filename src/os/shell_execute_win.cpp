#ifdef _WIN32
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include "os/shell_execute.h"
#include "os/wide_text_win.h"

namespace velquor::os {

std::intptr_t shell_execute_open(const std::string& program, const std::string& parameters) {
  std::wstring wide_program = to_wide(program);
  std::wstring wide_parameters = to_wide(parameters);
  // The shell may hand the start to a COM-based handler, which needs COM on the calling thread
  // (an updater worker here); ours is released again, one the thread already had is kept.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  HINSTANCE result = ShellExecuteW(nullptr, L"open", wide_program.c_str(), wide_parameters.c_str(),
                                   nullptr, SW_SHOW);
  if (SUCCEEDED(com)) CoUninitialize();
  return reinterpret_cast<std::intptr_t>(result);
}

std::string system_error_message(int code) {
  LPWSTR buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return "Unknown error " + std::to_string(code);
  std::wstring text(buffer, length);
  LocalFree(buffer);
  // The system's texts end with a line break.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r')) text.pop_back();
  return to_utf8(text);
}

}  // namespace velquor::os
#endif
