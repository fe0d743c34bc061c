#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <system_error>
#include <vector>

#include "os/arguments_store.h"
#include "os/process.h"
#include "os/shell_execute.h"
#include "os/wide_text_win.h"

namespace velquor::os {
// argv is in the ANSI code page here; the wide command line keeps every character.
void capture_arguments(int, char**) {
  auto& args = captured_arguments();
  args.clear();
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  // The list was already cleared, so a failed split leaves it empty.
  if (wide == nullptr) return;
  for (int i = 0; i < count; ++i) args.push_back(to_utf8(wide[i]));
  LocalFree(wide);
}

namespace {

std::string system_text(DWORD error) {
  return std::system_category().message(static_cast<int>(error)) + " (os error " + std::to_string(error) + ")";
}

// This process's standard handles as inheritable copies for a child, each closed when the
// copies go. A handle the process lacks (a program started without a console) stays null.
class InheritedHandles {
 public:
  InheritedHandles() {
    const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
      HANDLE own = GetStdHandle(which[i]);
      if (own == nullptr || own == INVALID_HANDLE_VALUE) continue;
      HANDLE copy = nullptr;
      if (DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) {
        handles_[i] = copy;
        list_[count_++] = copy;
      }
    }
  }
  ~InheritedHandles() {
    for (HANDLE handle : handles_) {
      if (handle != nullptr) CloseHandle(handle);
    }
  }
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;

  HANDLE input() const { return handles_[0]; }
  HANDLE output() const { return handles_[1]; }
  HANDLE error() const { return handles_[2]; }
  HANDLE* list() { return list_; }
  DWORD count() const { return count_; }

 private:
  HANDLE handles_[3] = {nullptr, nullptr, nullptr};
  HANDLE list_[3] = {nullptr, nullptr, nullptr};
  DWORD count_ = 0;
};

}  // namespace

// The child inherits the three standard handles and nothing else: inheritance is limited to
// their copies by the attribute list, so no other inheritable handle this process holds (a
// socket, a file a library opened) leaks into the new copy.
Result<void, std::string> start_detached(const std::filesystem::path& program,
                                         const std::vector<std::string>& args) {
  std::string command_line = quote_windows_argument(to_utf8(program.wstring()));
  for (const std::string& arg : args) command_line += " " + quote_windows_argument(arg);
  std::wstring wide_command = to_wide(command_line);
  InheritedHandles handles;
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  std::vector<char> attributes;
  DWORD flags = 0;
  if (handles.count() > 0) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attributes.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) return make_unexpected(system_text(GetLastError()));
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.list(),
                                   handles.count() * sizeof(HANDLE), nullptr, nullptr)) {
      const DWORD error = GetLastError();
      DeleteProcThreadAttributeList(list);
      return make_unexpected(system_text(error));
    }
    startup.lpAttributeList = list;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = handles.input();
    startup.StartupInfo.hStdOutput = handles.output();
    startup.StartupInfo.hStdError = handles.error();
    flags = EXTENDED_STARTUPINFO_PRESENT;
  }
  PROCESS_INFORMATION info{};
  BOOL started = CreateProcessW(program.wstring().c_str(), wide_command.data(), nullptr, nullptr,
                                handles.count() > 0 ? TRUE : FALSE, flags, nullptr, nullptr, &startup.StartupInfo,
                                &info);
  DWORD error = GetLastError();
  if (startup.lpAttributeList) DeleteProcThreadAttributeList(startup.lpAttributeList);
  if (!started && handles.count() > 0 && error == ERROR_INVALID_PARAMETER) {
    // A standard handle the system will not pass on (an old console's pseudo handle): the new
    // copy starts without them rather than not at all.
    STARTUPINFOW plain{};
    plain.cb = sizeof plain;
    started = CreateProcessW(program.wstring().c_str(), wide_command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                             nullptr, &plain, &info);
    error = GetLastError();
  }
  if (!started) return make_unexpected(system_text(error));
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return {};
}

// ExitProcess would end the other threads wherever they are and then run every library's
// detach code; a worker ended inside libcurl or Schannel (or holding the heap's or the loader's
// lock) leaves a lock held that the detach code then waits on for ever, a hang Microsoft
// documents for ExitProcess. TerminateProcess ends every thread and runs no detach code, as
// _exit does on Linux; what this program must keep is written out first (its standard streams;
// the update log is closed after each line).
void exit_now(int status) {
  std::fflush(nullptr);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  // Not reached: the calling thread ends with the process. Were it refused, the ordinary way.
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace velquor::os
#endif
