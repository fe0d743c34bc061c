#ifdef _WIN32
#include <cstdlib>
#include <cstdio>

#include "os/environment.h"

namespace velquor::os {

std::optional<std::string> environment_variable(const std::string& name) {
  // The narrow environment of the C runtime is not Unicode; read the wide one.
  std::size_t length = 0;
  if (_wgetenv_s(&length, nullptr, 0, std::filesystem::path(name).c_str()) != 0 || length == 0) {
    return std::nullopt;
  }
  std::wstring value(length, L'\0');
  _wgetenv_s(&length, value.data(), value.size(), std::filesystem::path(name).c_str());
  value.resize(length > 0 ? length - 1 : 0);
  try {
    std::u8string text = std::filesystem::path(value).u8string();
    return std::string(text.begin(), text.end());
  } catch (...) {  // not valid UTF-16: treated as not set
    return std::nullopt;
  }
}

std::FILE* open_file_for_writing(const std::filesystem::path& path, bool must_be_new) {
  return _wfopen(path.c_str(), must_be_new ? L"wbx" : L"wb");
}

}  // namespace velquor::os
#endif
