#pragma once
// One end-to-end run: the dev service on its build-time port and the real program against it, on
// the test's display, with the program's data and temporary folders in a fresh folder.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.h"

namespace velquor::e2e {

class ShellSession {
 public:
  // name: folder under the test output; service_args: extra options of the dev service;
  // program_args: the program's own arguments. The program's home is <folder>/home, with its
  // data and temporary folders beside it. The desktop's default handler for web and mail
  // addresses is a program that only records them (opened_addresses). Without service_first the
  // program starts at once and the service only on start_service().
  ShellSession(const std::string& name, const std::vector<std::string>& service_args,
               std::string program = VELQUOR_PROGRAM, std::vector<std::string> program_args = {},
               bool service_first = true);

  bool service_ready() const { return service_ready_; }
  // Starts the dev service with the session's options; true once it listens.
  bool start_service();
  // The addresses the desktop's default handler was asked to open, in order.
  std::vector<std::string> opened_addresses() const;
  ChildProcess& program() { return *program_; }
  const std::filesystem::path& folder() const { return folder_; }
  // Where the stand-in installer records the arguments it was started with.
  std::filesystem::path installer_record() const { return folder_ / "installer-args.txt"; }

  // Starts the program once more with the same environment (a second start by the same user);
  // its output goes to <folder>/<log_name>.
  std::unique_ptr<ChildProcess> start_again(const std::string& log_name, const std::vector<std::string>& args = {}) const;

  // Requests the service logged since the session began, oldest first.
  std::vector<nlohmann::json> requests() const;
  std::optional<nlohmann::json> request_to(const std::string& path) const;
  // The last document title the program's web view reported, parsed as JSON when it is JSON.
  std::optional<nlohmann::json> title_report() const;
  // X window id of the window titled title, as "0x..." (wmctrl), once it is mapped.
  std::optional<std::string> window_id(const std::string& title) const;
  // Asks the window manager to close the window, as the user's close button does.
  void close_window(const std::string& id) const;
  // Saves the screen as PNG under the test output; returns the file.
  std::filesystem::path screenshot(const std::string& name) const;

 private:
  std::filesystem::path folder_;
  std::uintmax_t log_start_ = 0;
  bool service_ready_ = false;
  std::vector<std::string> service_args_;
  std::unique_ptr<ChildProcess> service_;
  std::unique_ptr<ChildProcess> program_;
  std::string program_path_;
  std::map<std::string, std::string> env_;
};

inline constexpr const char* window_title = "فلكور - إدارة المبيعات والمخزون";
inline constexpr const char* user_agent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 "
    "Safari/537.36 Edg/130.0 VelquorDesktop/1.1.2";

}  // namespace velquor::e2e
