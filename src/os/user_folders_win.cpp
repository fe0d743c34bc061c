/*
 * Answers folder requests by translating each UserFolder value to a Windows known-folder id and
 * asking the shell for its path. Values without a Windows counterpart leave the switch and end in
 * the shared error.
 */
#ifdef _WIN32
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <string>
#include <system_error>

#include "os/user_folders.h"

namespace velquor::os {
namespace fs = std::filesystem;

namespace {

Result<fs::path, std::string> known_folder(REFKNOWNFOLDERID id) {
  PWSTR raw = nullptr;
  // The null token asks for the current user's folder.
  HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  if (FAILED(hr)) {
    // The shell's buffer must be freed by the caller whether or not the call succeeded; freeing
    // null does nothing.
    CoTaskMemFree(raw);
    // The code is printed unsigned, so 0x80070002 reads as 2147942402 and not as a negative
    // number.
    return make_unexpected(std::system_category().message(static_cast<int>(hr)) + " (os error " +
                           std::to_string(static_cast<unsigned long>(hr)) + ")");
  }
  // The path takes its own copy, which must happen before the buffer is freed.
  fs::path path(raw);
  CoTaskMemFree(raw);
  return path;
}

}  // namespace

Result<fs::path, std::string> user_folder(UserFolder folder) {
  switch (folder) {
    case UserFolder::home: return known_folder(FOLDERID_Profile);
    case UserFolder::desktop: return known_folder(FOLDERID_Desktop);
    case UserFolder::document: return known_folder(FOLDERID_Documents);
    case UserFolder::download: return known_folder(FOLDERID_Downloads);
    case UserFolder::audio: return known_folder(FOLDERID_Music);
    case UserFolder::picture: return known_folder(FOLDERID_Pictures);
    case UserFolder::public_share: return known_folder(FOLDERID_Public);
    case UserFolder::video: return known_folder(FOLDERID_Videos);
    case UserFolder::templates: return known_folder(FOLDERID_Templates);
    // Settings and data follow the user from machine to machine; caches stay on this one.
    case UserFolder::config:
    case UserFolder::data: return known_folder(FOLDERID_RoamingAppData);
    case UserFolder::cache:
    case UserFolder::local_data: return known_folder(FOLDERID_LocalAppData);
    case UserFolder::font: return known_folder(FOLDERID_Fonts);
    case UserFolder::executable:
    case UserFolder::runtime: break;
  }
  return make_unexpected(std::string("no such folder on this system"));
}

}  // namespace velquor::os
#endif
