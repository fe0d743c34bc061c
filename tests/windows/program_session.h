#pragma once
// Runs the Windows program as a child process for a test: its standard error goes to a file, its
// top-level windows can be found, captured and answered.
#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velquor::windows_tests {

// A build-tree path as Windows spells it: under Wine the build machine's root is drive Z:;
// natively the tree is expected at the same path on the current drive.
std::filesystem::path windows_path(const std::string& build_path);

// The main window's title, as the program sets it.
inline const std::wstring main_window_title =
    L"\u0641\u0644\u0643\u0648\u0631 - \u0625\u062F\u0627\u0631\u0629 "
    L"\u0627\u0644\u0645\u0628\u064A\u0639\u0627\u062A \u0648\u0627\u0644\u0645\u062E\u0632\u0648\u0646";

class ProgramSession {
 public:
  // Starts program with args; false from started() when it could not be.
  ProgramSession(const std::filesystem::path& program, const std::vector<std::wstring>& args,
                 const std::filesystem::path& stderr_file);
  ~ProgramSession();
  ProgramSession(const ProgramSession&) = delete;
  ProgramSession& operator=(const ProgramSession&) = delete;

  bool started() const { return process_ != nullptr; }
  // The first visible top-level window of the program titled title, waited for up to timeout_ms.
  HWND wait_for_window(const std::wstring& title, DWORD timeout_ms) const;
  // Every visible top-level window of the program titled title, now.
  std::vector<HWND> windows_titled(const std::wstring& title) const;
  // The exit status, once the program has ended within timeout_ms.
  std::optional<DWORD> wait_for_exit(DWORD timeout_ms) const;

 private:
  HANDLE process_ = nullptr;
  DWORD process_id_ = 0;
};

// Saves what window shows as a 32-bit BMP file; false when it could not be captured.
bool save_window_picture(HWND window, const std::filesystem::path& file);

std::string read_file(const std::filesystem::path& file);

}  // namespace velquor::windows_tests
