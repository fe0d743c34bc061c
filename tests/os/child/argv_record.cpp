// Records how Windows splits this program's command line: every argument after the program path
// as UTF-8, each ended by a NUL byte, into the file named by VELQUOR_ARGV_RECORD (written beside
// it first and then renamed, so a reader never sees half of it). Before that it says so on its
// standard output and error, and, when VELQUOR_ARGV_HANDLE names a handle value of its parent,
// records after the arguments whether that handle reached it too ("inherited" or "not inherited").
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>

namespace {

std::string utf8(const wchar_t* text) {
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
  if (length > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
  return out;
}

}  // namespace

int main() {
  wchar_t record[MAX_PATH * 4];
  DWORD length = GetEnvironmentVariableW(L"VELQUOR_ARGV_RECORD", record, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return 2;
  int count = 0;
  LPWSTR* args = CommandLineToArgvW(GetCommandLineW(), &count);
  if (args == nullptr) return 3;
  std::string text;
  for (int i = 1; i < count; ++i) text += utf8(args[i]) + '\0';
  LocalFree(args);
  const std::pair<DWORD, const char*> streams[] = {{STD_OUTPUT_HANDLE, "argv_record: output\n"},
                                                   {STD_ERROR_HANDLE, "argv_record: error\n"}};
  for (const auto& [which, line] : streams) {
    HANDLE stream = GetStdHandle(which);
    DWORD written = 0;
    if (stream != nullptr && stream != INVALID_HANDLE_VALUE) WriteFile(stream, line, lstrlenA(line), &written, nullptr);
  }
  wchar_t handle_text[32];
  if (GetEnvironmentVariableW(L"VELQUOR_ARGV_HANDLE", handle_text, 32) > 0) {
    DWORD flags = 0;
    HANDLE handle = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(handle_text, nullptr, 10)));
    text += GetHandleInformation(handle, &flags) ? "inherited" : "not inherited";
    text += '\0';
  }
  std::wstring partial = std::wstring(record) + L".partial";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 4;
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  return MoveFileExW(partial.c_str(), record, MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
