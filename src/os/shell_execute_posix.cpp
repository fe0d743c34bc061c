#ifndef _WIN32
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "os/process.h"
#include "os/shell_execute.h"

namespace velquor::os {
namespace {

// ShellExecuteW's codes for the ways a start fails here.
std::intptr_t shell_code_for(int error) {
  switch (error) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return 3;
    case EACCES:
    case EPERM: return 5;
    case ENOMEM:
    case E2BIG: return 8;
    case ETXTBSY: return 26;
    default: return 31;  // ENOEXEC and the rest: nothing here can open this file
  }
}

}  // namespace

std::intptr_t shell_execute_open(const std::string& program, const std::string& parameters) {
  struct stat info {};
  if (stat(program.c_str(), &info) != 0) return shell_code_for(errno);
  // Installers arrive as plain files; the shell would open them by their kind, here they must be
  // executable for their owner. A file we cannot change is still tried as it is.
  if ((info.st_mode & S_IXUSR) == 0) chmod(program.c_str(), info.st_mode | S_IXUSR);
  int rc = spawn_detached(program, split_windows_command_line(parameters));
  return rc == 0 ? 42 : shell_code_for(rc);
}

std::string system_error_message(int code) {
  switch (code) {
    case 2: return "The system cannot find the file specified.";
    case 3: return "The system cannot find the path specified.";
    case 5: return "Access is denied.";
    case 8: return "Not enough memory resources are available to process this command.";
    case 11: return "An attempt was made to load a program with an incorrect format.";
    default: return "Unknown error " + std::to_string(code);
  }
}

}  // namespace velquor::os
#endif
