/*
 * Answers the folder questions through the Windows API. The executable's path takes two stages:
 * the module's file name is read into a growing buffer, then that file is opened to ask the system
 * for its final path. Only that result is cached; the temporary folder is looked up on each call.
 */
#ifdef _WIN32
#include <windows.h>

#include <string>
#include <system_error>

#include "os/folders.h"
#include "os/user_folders.h"

namespace velquor::os {
namespace fs = std::filesystem;

namespace {

std::string last_error_text(DWORD code) {
  return std::system_category().message(static_cast<int>(code)) + " (os error " +
         std::to_string(code) + ")";
}

}  // namespace

fs::path temp_dir() {
  std::wstring buffer(MAX_PATH + 1, L'\0');
  DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  // When the buffer is too small the call returns the size needed, terminator included; on success
  // it returns the length without the terminator.
  if (length > buffer.size()) {
    buffer.resize(length);
    length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
  }
  buffer.resize(length);
  fs::path dir(buffer);
  std::error_code ec;
  fs::path absolute = fs::absolute(dir, ec);
  return ec ? dir : absolute;
}

Result<fs::path, std::string> local_app_data_dir() { return user_folder(UserFolder::local_data); }

Result<fs::path, std::string> executable_path() {
  // Static initialisation runs the lambda once even with several threads calling, and later calls
  // return the same path or the same error.
  static const Result<fs::path, std::string> resolved = []() -> Result<fs::path, std::string> {
    std::wstring module(MAX_PATH, L'\0');
    for (;;) {
      DWORD length = GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
      if (length == 0) return make_unexpected(last_error_text(GetLastError()));
      // A truncated name fills the buffer and returns its full size, so only a smaller length
      // proves the name fitted; otherwise 260 grows to 520, 1040 and so on.
      if (length < module.size()) {
        module.resize(length);
        break;
      }
      module.resize(module.size() * 2);
    }
    // Follow every link to the final file, as the re-launch must start the real executable.
    HANDLE file = CreateFileW(module.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return make_unexpected(last_error_text(GetLastError()));
    std::wstring final_path(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(file, final_path.data(),
                                             static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
    if (length >= final_path.size()) {
      final_path.resize(length + 1);
      length = GetFinalPathNameByHandleW(file, final_path.data(),
                                         static_cast<DWORD>(final_path.size()), FILE_NAME_NORMALIZED);
    }
    // Saved before CloseHandle, which may overwrite the thread's last error.
    DWORD error = GetLastError();
    CloseHandle(file);
    if (length == 0 || length >= final_path.size()) return make_unexpected(last_error_text(error));
    final_path.resize(length);
    // The system answers in its extended-length form: \\?\C:\... or \\?\UNC\server\...
    if (final_path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
      // Drops the 8-character prefix and puts back two backslashes: \\?\UNC\server\share\a.exe
      // becomes \\server\share\a.exe. This test comes first because the shorter prefix matches
      // such paths too.
      final_path = L"\\\\" + final_path.substr(8);
    } else if (final_path.rfind(L"\\\\?\\", 0) == 0) {
      final_path = final_path.substr(4);
    }
    return fs::path(final_path);
  }();
  return resolved;
}

}  // namespace velquor::os
#endif
