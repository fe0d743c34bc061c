#pragma once
// Starting an installer the way the Windows shell does ("open" verb).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::os {

// Windows: ShellExecuteW(nullptr, L"open", program, parameters, nullptr, SW_SHOW) and its result.
// POSIX: makes program executable for its owner, splits parameters by the Windows command-line
// rules and starts it detached; answers 42 when started, otherwise the ShellExecuteW code that
// matches the failure: 2 file not found (ENOENT), 3 path not found (ENOTDIR, ELOOP,
// ENAMETOOLONG), 5 access denied (EACCES, EPERM), 8 out of memory (ENOMEM, E2BIG), 26 sharing
// violation (ETXTBSY), 31 no association (ENOEXEC: not a format this system runs; and any other).
std::intptr_t shell_execute_open(const std::string& program, const std::string& parameters);

// The Windows command-line splitting rules (CommandLineToArgvW for arguments after the first).
std::vector<std::string> split_windows_command_line(const std::string& parameters);

// One argument escaped by the C runtime's rules: wrapped in double quotes when it is empty or holds
// one of quote_when; every double quote preceded by a backslash, and n backslashes before a quote
// (or before the closing quote) doubled.
std::string escape_windows_argument(const std::string& arg, std::string_view quote_when);

// One argument quoted so that split_windows_command_line gives it back unchanged (used to build
// CreateProcessW command lines).
inline std::string quote_windows_argument(const std::string& arg) {
  return escape_windows_argument(arg, " \t\"");
}

// The system's message for a Windows error number (2, 3, 5, 8, 11...), without a line ending.
// POSIX: the English Windows texts of those numbers.
std::string system_error_message(int code);

}  // namespace velquor::os
