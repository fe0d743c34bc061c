/*
 * Starts the program with its output sent to a file, then watches it from outside through its
 * process handle and id. The handle tells whether the program has ended and with what status; the
 * id picks its windows out of all those on the desktop. Nothing here is told of a change, so
 * waiting for a window is done by asking again and again. Holding the handle until the destructor
 * also keeps Windows from giving the id to another process.
 */
#include "program_session.h"

#include <fstream>
#include <sstream>

namespace velquor::windows_tests {
namespace fs = std::filesystem;

// A path with a drive letter is returned as it is. "/build/out" becomes "Z:\build\out" under Wine
// and "\build\out" natively.
fs::path windows_path(const std::string& build_path) {
  if (build_path.size() > 1 && build_path[1] == ':') return fs::path(build_path);
  // Natively (no Wine drive Z:) a build tree made elsewhere is reached at the same path on the
  // current drive, where the Windows CI job links it.
  const bool wine = GetDriveTypeW(L"Z:\\") != DRIVE_NO_ROOT_DIR;
  std::string path = (wine ? "Z:" : "") + build_path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return fs::path(path);
}

ProgramSession::ProgramSession(const fs::path& program, const std::vector<std::wstring>& args,
                               const fs::path& stderr_file) {
  std::wstring command = L"\"" + program.wstring() + L"\"";
  // Arguments are joined as given, so one that contains spaces must come already quoted.
  for (const auto& arg : args) command += L" " + arg;
  // TRUE makes the file handle inheritable; the child gets it only because CreateProcessW is also
  // told to inherit handles.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // Sharing for reading lets a test read the file while the child still has it open. An earlier
  // run's text is cleared.
  HANDLE error = CreateFileW(stderr_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = error;
  startup.hStdError = error;
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, hence the mutable buffer.
  if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &info)) {
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    process_id_ = info.dwProcessId;
  }
  // The child has its own copy of the handle by now, so this one can go whether or not the start
  // worked.
  if (error != INVALID_HANDLE_VALUE) CloseHandle(error);
}

ProgramSession::~ProgramSession() {
  if (process_ == nullptr) return;
  // A wait of 0 only asks whether the program still runs. A test that stops early thus leaves no
  // program behind to disturb the next one.
  if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) TerminateProcess(process_, 1);
  CloseHandle(process_);
}

std::vector<HWND> ProgramSession::windows_titled(const std::wstring& title) const {
  struct Search {
    DWORD process_id;
    const std::wstring* title;
    std::vector<HWND> found;
  } search{process_id_, &title, {}};
  // The callback captures nothing, as a Windows callback must be a plain function, so the search
  // travels through the LPARAM. It returns TRUE even after a match, to collect every window.
  EnumWindows(
      [](HWND window, LPARAM data) -> BOOL {
        auto* search = reinterpret_cast<Search*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        if (owner != search->process_id || !IsWindowVisible(window)) return TRUE;
        wchar_t text[256] = {};
        GetWindowTextW(window, text, 256);
        if (*search->title == text) search->found.push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND ProgramSession::wait_for_window(const std::wstring& title, DWORD timeout_ms) const {
  const ULONGLONG end = GetTickCount64() + timeout_ms;
  do {
    auto found = windows_titled(title);
    if (!found.empty()) return found.front();
    // This wait is both the pause between two looks and the early way out: a program that has
    // ended will show no window.
    if (WaitForSingleObject(process_, 100) == WAIT_OBJECT_0) return nullptr;
  } while (GetTickCount64() < end);
  return nullptr;
}

std::optional<DWORD> ProgramSession::wait_for_exit(DWORD timeout_ms) const {
  // With a timeout of 0 this asks whether the program has ended already; an empty result means it
  // has not.
  if (process_ == nullptr || WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD status = 0;
  GetExitCodeProcess(process_, &status);
  return status;
}

bool save_window_picture(HWND window, const fs::path& file) {
  RECT rect{};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // The pixels are taken from the screen at the window's place, so the window has to be in view.
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  // GetDIBits needs a bitmap that is not selected into a device context.
  SelectObject(memory, old);
  // The negative height asks for rows from top to bottom. At 32 bits a pixel, rows need no
  // padding: 400 by 200 gives 320000 bytes.
  BITMAPINFOHEADER header{sizeof header, width, -height, 1, 32, BI_RGB};
  std::string pixels(static_cast<std::size_t>(width) * height * 4, '\0');
  const int rows = GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header),
                             DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (rows != height) return false;
  BITMAPFILEHEADER file_header{};
  file_header.bfType = 0x4D42;  // "BM"
  // The pixels follow the two headers, 14 + 40 = 54 bytes in, so the 400 by 200 picture makes a
  // file of 320054 bytes.
  file_header.bfOffBits = sizeof file_header + sizeof header;
  file_header.bfSize = file_header.bfOffBits + static_cast<DWORD>(pixels.size());
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file_header), sizeof file_header);
  out.write(reinterpret_cast<const char*>(&header), sizeof header);
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  return static_cast<bool>(out);
}

// A file that cannot be opened reads as an empty string. Binary mode keeps line endings as they
// were written.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace velquor::windows_tests
