/*
 * Captures the command line as UTF-8 and starts other programs from UTF-8 arguments, widening text
 * only at the Windows calls.
 */
#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include <system_error>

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

Result<void, std::string> start_detached(const std::filesystem::path& program,
                                         const std::vector<std::string>& args) {
  std::string command_line = quote_windows_argument(to_utf8(program.wstring()));
  for (const std::string& arg : args) command_line += " " + quote_windows_argument(arg);
  // CreateProcessW may write into its command line, so it gets a mutable string of its own.
  std::wstring wide_command = to_wide(command_line);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program.wstring().c_str(), wide_command.data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &info)) {
    // Read first, since later system calls may overwrite the thread's last error.
    DWORD error = GetLastError();
    return make_unexpected(std::system_category().message(static_cast<int>(error)) + " (os error " +
                           std::to_string(error) + ")");
  }
  // Closing both handles only drops this process's references; the started program runs on.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return {};
}

void exit_now(int status) { ExitProcess(static_cast<UINT>(status)); }

}  // namespace velquor::os
#endif
