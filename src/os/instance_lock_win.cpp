#ifdef _WIN32
#include <windows.h>
#include <sddl.h>

#include "os/instance_lock.h"
#include "os/instance_window_win.h"
#include "os/wide_text_win.h"

namespace velquor::os {
namespace {

// The user's SID as text ("S-1-5-21-..."): Local\ is one per session, and a session can hold
// programs of several users (run as another user).
std::wstring user_sid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return L"";
  std::wstring text;
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buffer(size, '\0');
  if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    LPWSTR sid = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
      text = sid;
      LocalFree(sid);
    }
  }
  CloseHandle(token);
  return text;
}

}  // namespace

Result<std::optional<InstanceLock>, std::string> InstanceLock::try_acquire(std::string_view identifier,
                                                                             const std::filesystem::path&) {
  std::wstring name = L"Local\\" + to_wide(identifier) + L"-" + user_sid();
  // Not inheritable: a restarted program must not keep the lock it waits for alive.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) {
    DWORD error = GetLastError();
    // Someone else's object of that name that we may not open: held by another.
    if (error == ERROR_ACCESS_DENIED) return std::optional<InstanceLock>();
    return make_unexpected("CreateMutexW failed (os error " + std::to_string(error) + ")");
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return std::optional<InstanceLock>();
  }
  InstanceLock lock;
  lock.handle_ = reinterpret_cast<std::intptr_t>(mutex);
  return std::optional<InstanceLock>(std::move(lock));
}

void InstanceLock::serve_raise_requests(std::function<bool()>) {}

bool ask_running_instance_to_raise(std::string_view, const std::filesystem::path&) {
  static const UINT message = RegisterWindowMessageW(kRaiseMessageName);
  if (message == 0) return false;
  for (HWND window = FindWindowExW(nullptr, nullptr, kMainWindowClass, nullptr); window != nullptr;
       window = FindWindowExW(nullptr, window, kMainWindowClass, nullptr)) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) continue;
    // We were just started by the user and may take the foreground; the running program may not
    // unless we hand it on.
    AllowSetForegroundWindow(process);
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, message, 0, 0, SMTO_ABORTIFHUNG, 3000, &answer) != 0 &&
        static_cast<std::intptr_t>(answer) == kRaisedAnswer) {
      return true;
    }
  }
  return false;
}

}  // namespace velquor::os
#endif
