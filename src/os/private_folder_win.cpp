#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>

#include <memory>
#include <system_error>
#include <vector>

#include "os/private_folder.h"

namespace velquor::os {
namespace {

std::string system_text(DWORD code) {
  return std::system_category().message(static_cast<int>(code)) + " (os error " + std::to_string(code) + ")";
}

// The current user's SID as the process token names it, in room of its own.
Result<std::vector<unsigned char>, DWORD> token_user() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return make_unexpected(GetLastError());
  std::unique_ptr<void, decltype(&CloseHandle)> closer(token, &CloseHandle);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> room(size);
  if (size == 0 || !GetTokenInformation(token, TokenUser, room.data(), size, &size)) {
    return make_unexpected(GetLastError());
  }
  return room;
}

}  // namespace

// A folder in the temporary folder would otherwise inherit that folder's list, which may let
// other users or every process of the machine in. The list given here is protected, so nothing
// is inherited: the user alone has full control of the folder and of what is made in it.
Result<bool, std::string> create_private_folder(const std::filesystem::path& folder) {
  auto user = token_user();
  if (!user) return make_unexpected(system_text(user.error()));
  PSID sid = reinterpret_cast<TOKEN_USER*>(user->data())->User.Sid;
  const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
  std::vector<unsigned char> acl_room(acl_size);
  auto* acl = reinterpret_cast<PACL>(acl_room.data());
  SECURITY_DESCRIPTOR descriptor;
  if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, sid) ||
      !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
      !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return make_unexpected(system_text(GetLastError()));
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
  std::wstring path = folder.wstring();
  if (!CreateDirectoryW(path.c_str(), &attributes)) {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return false;
    return make_unexpected(system_text(error));
  }
  // Set once more by name: a file system that merged the parent's entries into the list given at
  // creation is told again that this list is the whole of it.
  const DWORD set = SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT,
                                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                          nullptr, acl, nullptr);
  if (set != ERROR_SUCCESS) {
    RemoveDirectoryW(path.c_str());
    return make_unexpected(system_text(set));
  }
  return true;
}

}  // namespace velquor::os
#endif
