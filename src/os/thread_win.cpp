#ifdef _WIN32
#include <windows.h>

#include <system_error>

#include "os/thread.h"
#include "os/wide_text_win.h"

namespace velquor::os {
namespace {

struct ThreadStart {
  const std::function<void()>* body;
  std::wstring name;
};

// SetThreadDescription exists from Windows 10 1607 on; older systems (and some Wine versions)
// lack it, and a missing name is no reason to fail.
void name_current_thread(const std::wstring& name) {
  using SetDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  auto set_description = reinterpret_cast<SetDescriptionFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
  if (set_description != nullptr) set_description(GetCurrentThread(), name.c_str());
}

DWORD WINAPI thread_main(LPVOID arg) {
  auto* start = static_cast<ThreadStart*>(arg);
  name_current_thread(start->name);
  (*start->body)();
  return 0;
}

}  // namespace

Result<void, std::string> run_on_thread(const std::string& name, std::size_t stack_size,
                                        const std::function<void()>& body) {
  ThreadStart start{&body, to_wide(name)};
  // The size is the reserved stack, not the committed part: the whole of it is usable.
  HANDLE thread = CreateThread(nullptr, stack_size, thread_main, &start,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    DWORD error = GetLastError();
    return make_unexpected(std::system_category().message(static_cast<int>(error)) +
                           " (os error " + std::to_string(error) + ")");
  }
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return {};
}

}  // namespace velquor::os
#endif
