#pragma once
// Starting an installer the way the Windows shell does ("open" verb).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velquor::os {

// Windows: ShellExecuteW(nullptr, L"open", program, parameters, nullptr, SW_SHOW) and its result.
// POSIX: makes program executable for its owner, splits parameters by the Windows command-line
// rules and starts it detached; answers 42 when started, otherwise the ShellExecuteW code that
// matches the failure (2 file not found, 5 access denied, 8 out of memory, 31 no association).
std::intptr_t shell_execute_open(const std::string& program, const std::string& parameters);

// The Windows command-line splitting rules (CommandLineToArgvW for arguments after the first).
std::vector<std::string> split_windows_command_line(const std::string& parameters);

}  // namespace velquor::os
