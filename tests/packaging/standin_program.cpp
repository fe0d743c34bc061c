// Takes velquor.exe's place in the installer tests: it records the version it was built as and
// the arguments the system split from its command line, and can act like the updater that starts
// an installer. Built with mingw-w64 for Windows only.
//
//   VELQUOR_STANDIN_RECORD     file to append to: "[velquor <version>]", then one argument a line
//   VELQUOR_STANDIN_INSTALLER  installer to start as the updater does: "/S /UPDATE /R /ARGS" and
//                              this program's own arguments, escaped as the updater escapes them
//   VELQUOR_STANDIN_HOLD       seconds to keep running afterwards (its image stays in use)
//   VELQUOR_STANDIN_UNTIL      file whose appearance ends the hold early
//   VELQUOR_STANDIN_KEEP       file (%VARIABLES% expanded) to keep open for the hold without
//                              delete sharing, as a scanner or a backup tool may; the program then
//                              only records itself
//
// Once started it says so as the program does at Ready, in started.txt of its data folder; built
// with -DSTANDIN_BROKEN it records itself, holds if asked and ends with status 1 instead, as a
// release that cannot start would.
//
// All but the record variable are cleared before anything is started, so the program the
// installer starts does not act on them again; the record variable is passed on.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "os/shell_execute.h"

#ifndef STANDIN_VERSION
#error "build with -DSTANDIN_VERSION=x.y.z"
#endif
// The version arrives as bare tokens, so no shell or build tool has to keep quotes intact.
#define STANDIN_TEXT(tokens) #tokens
#define STANDIN_STRING(tokens) STANDIN_TEXT(tokens)

namespace {

std::string to_utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

std::wstring to_wide(const std::string& text) {
  if (text.empty()) return {};
  int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

std::wstring read_variable(const wchar_t* name) {
  static wchar_t value[32768];
  DWORD length = GetEnvironmentVariableW(name, value, 32768);
  if (length == 0 || length >= 32768) return {};
  return std::wstring(value, length);
}

// Reads a variable and removes it from this process's environment.
std::wstring take_variable(const wchar_t* name) {
  std::wstring value = read_variable(name);
  SetEnvironmentVariableW(name, nullptr);
  return value;
}

void append_record(const std::wstring& path, const std::string& text) {
  // Another start may be writing at the same moment; retry briefly instead of losing the record.
  for (int attempt = 0; attempt < 100; ++attempt) {
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
      CloseHandle(file);
      return;
    }
    Sleep(50);
  }
}

// As the program at Ready: the installer that started it after an update waits for this file.
void announce_started() {
  std::wstring folder = read_variable(L"LOCALAPPDATA") + L"\\com.velquor.desktop";
  CreateDirectoryW(folder.c_str(), nullptr);
  HANDLE file = CreateFileW((folder + L"\\started.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const char text[] = STANDIN_STRING(STANDIN_VERSION) "\n";
  DWORD written = 0;
  WriteFile(file, text, sizeof text - 1, &written, nullptr);
  CloseHandle(file);
}

// Stays the given number of seconds, or until the file until names exists.
void hold_for(const std::wstring& seconds, const std::wstring& until) {
  if (seconds.empty()) return;
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(_wtoi(seconds.c_str())) * 1000;
  while (GetTickCount64() < end) {
    if (!until.empty() && GetFileAttributesW(until.c_str()) != INVALID_FILE_ATTRIBUTES) return;
    Sleep(100);
  }
}

}  // namespace

int wmain() {
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  std::wstring record = read_variable(L"VELQUOR_STANDIN_RECORD");
  std::wstring installer = take_variable(L"VELQUOR_STANDIN_INSTALLER");
  std::wstring hold = take_variable(L"VELQUOR_STANDIN_HOLD");
  std::wstring keep = take_variable(L"VELQUOR_STANDIN_KEEP");
  std::wstring until = take_variable(L"VELQUOR_STANDIN_UNTIL");

  std::string text = "[velquor " STANDIN_STRING(STANDIN_VERSION) "]\n";
  std::string parameters = "/S /UPDATE /R /ARGS";
  for (int i = 1; i < count; ++i) {
    std::string arg = to_utf8(argv[i]);
    text += arg + "\n";
    // The updater's rule for the executable installer: "/" also asks for quotes.
    parameters += " " + velquor::os::escape_windows_argument(arg, " \t/");
  }
  if (!keep.empty()) {
    // Recorded once the file is held, so that the test knows when it is.
    wchar_t path[32768];
    DWORD length = ExpandEnvironmentStringsW(keep.c_str(), path, 32768);
    if (length == 0 || length > 32768) return 4;
    HANDLE kept = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (kept == INVALID_HANDLE_VALUE) return 4;
    if (!record.empty()) append_record(record, text);
    hold_for(hold, until);
    CloseHandle(kept);
    return 0;
  }
  if (!record.empty()) append_record(record, text);
#ifdef STANDIN_BROKEN
  hold_for(hold, until);
  return 1;
#endif
  announce_started();

  int status = 0;
  if (!installer.empty()) {
    auto started = reinterpret_cast<INT_PTR>(ShellExecuteW(
        nullptr, L"open", installer.c_str(), to_wide(parameters).c_str(), nullptr, SW_SHOW));
    if (started <= 32) status = 3;
  }
  hold_for(hold, until);
  return status;
}
