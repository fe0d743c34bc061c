#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cstdio>

#include "os/environment.h"

namespace velquor::os {

std::optional<std::string> environment_variable(const std::string& name) {
  // The process environment itself: the C runtime's copy is taken at start-up, is not Unicode in
  // its narrow form, and misses later changes.
  const std::wstring wide_name = std::filesystem::path(name).wstring();
  DWORD length = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
  if (length == 0) return std::nullopt;
  std::wstring value(length, L'\0');
  length = GetEnvironmentVariableW(wide_name.c_str(), value.data(), length);
  value.resize(length);
  if (value.empty()) return std::string();
  const int bytes = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(), static_cast<int>(value.size()),
                                        nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::nullopt;  // not valid UTF-16: treated as not set
  std::string text(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, value.data(), static_cast<int>(value.size()), text.data(),
                      bytes, nullptr, nullptr);
  return text;
}

// The Windows C runtime knows no "x" mode: a new file is asked of the system with O_EXCL.
std::FILE* open_file_for_writing(const std::filesystem::path& path, bool must_be_new) {
  if (!must_be_new) return _wfopen(path.c_str(), L"wb");
  const int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* file = _wfdopen(fd, L"wb");
  if (file == nullptr) _close(fd);
  return file;
}

}  // namespace velquor::os
#endif
