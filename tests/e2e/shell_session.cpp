#include "shell_session.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace velquor::e2e {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Lies in the dev home, not in the session's folder, so it can hold entries of earlier sessions.
fs::path request_log() { return fs::path(VELQUOR_DEV_HOME) / "requests.jsonl"; }

void write_file(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// A desktop whose browser and mail program only write down what they were asked to open, set up
// through the same default-application files a desktop reads: a launcher in the data folder's
// applications and mimeapps.list naming it for the address kinds.
void install_recording_handler(const fs::path& data, const fs::path& record) {
  fs::create_directories(data / "applications");
  const fs::path script = data / "record-address.sh";
  write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.string() + "'\n");
  fs::permissions(script, fs::perms::owner_all);
  write_file(data / "applications" / "velquor-recording-browser.desktop",
             "[Desktop Entry]\nType=Application\nName=Recording browser\nExec=" + script.string() +
                 " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n"
                 "NoDisplay=true\n");
  write_file(data / "applications" / "mimeapps.list",
             "[Default Applications]\n"
             "x-scheme-handler/http=velquor-recording-browser.desktop\n"
             "x-scheme-handler/https=velquor-recording-browser.desktop\n"
             "x-scheme-handler/mailto=velquor-recording-browser.desktop\n");
}

}  // namespace

ShellSession::ShellSession(const std::string& name, const std::vector<std::string>& service_args,
                           std::string program, std::vector<std::string> program_args, bool service_first)
    : service_args_(service_args) {
  folder_ = fs::path(E2E_OUTPUT_DIR) / name;
  fs::remove_all(folder_);
  fs::create_directories(folder_ / "data");
  fs::create_directories(folder_ / "tmp");
  fs::create_directories(folder_ / "home");
  std::error_code error;
  log_start_ = fs::exists(request_log()) ? fs::file_size(request_log(), error) : 0;

  install_recording_handler(folder_ / "data", folder_ / "opened-addresses.txt");
  if (service_first && !start_service()) return;

  env_ = {
      {"HOME", (folder_ / "home").string()},
      {"XDG_DATA_HOME", (folder_ / "data").string()},
      {"XDG_DOWNLOAD_DIR", (folder_ / "home" / "Downloads").string()},
      {"TMPDIR", (folder_ / "tmp").string()},
      {"G_MESSAGES_DEBUG", "velquor-gtk"},
      {"VELQUOR_INSTALLER_RECORD", installer_record().string()},
  };
  program_path_ = program;
  program_ = std::make_unique<ChildProcess>(program, program_args, env_, folder_ / "program.log");
}

std::unique_ptr<ChildProcess> ShellSession::start_again(const std::string& log_name,
                                                        const std::vector<std::string>& args) const {
  return std::make_unique<ChildProcess>(program_path_, args, env_, folder_ / log_name);
}

bool ShellSession::start_service() {
  std::vector<std::string> args{"--home", VELQUOR_DEV_HOME};
  args.insert(args.end(), service_args_.begin(), service_args_.end());
  // The port is this run's alone among the tests (the machine's lock of it is held), but it lies
  // in the system's range of ports for outgoing connections: any connection between two programs
  // on this machine may have it as its own end, and then holds it until some time after it ends
  // (TIME_WAIT, 60 s). A service refused the port is started again until that time has passed; a
  // service that ends for any other reason (another service listens there) fails the session at
  // once.
  const auto deadline = std::chrono::steady_clock::now() + 75s;
  for (;;) {
    service_ = std::make_unique<ChildProcess>(VELQUOR_DEVSERVICE, args, std::map<std::string, std::string>{},
                                              folder_ / "devservice.log");
    auto listening = [&] { return service_->output().find("listening on") != std::string::npos; };
    eventually([&] { return listening() || !service_->running(); }, 60s);
    service_ready_ = listening();
    if (service_ready_ || service_->output().find("Address already in use") == std::string::npos ||
        std::chrono::steady_clock::now() >= deadline) {
      return service_ready_;
    }
    std::this_thread::sleep_for(250ms);
  }
}

std::vector<std::string> ShellSession::opened_addresses() const {
  std::vector<std::string> out;
  std::ifstream in(folder_ / "opened-addresses.txt");
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<nlohmann::json> ShellSession::requests() const {
  std::vector<nlohmann::json> out;
  std::ifstream in(request_log());
  in.seekg(static_cast<std::streamoff>(log_start_));
  std::string line;
  while (std::getline(in, line)) {
    // Parsed without exceptions: a line that is not complete JSON, for instance one still being
    // written, is skipped and read again by the next call.
    auto entry = nlohmann::json::parse(line, nullptr, false);
    if (!entry.is_discarded()) out.push_back(std::move(entry));
  }
  return out;
}

std::optional<nlohmann::json> ShellSession::request_to(const std::string& path) const {
  for (auto& entry : requests()) {
    if (entry.value("path", "") == path) return entry;
  }
  return std::nullopt;
}

std::optional<nlohmann::json> ShellSession::title_report() const {
  if (!program_) return std::nullopt;
  std::istringstream lines(program_->output());
  // Later titles replace earlier ones, so a page can report progress by changing its title.
  std::optional<std::string> last;
  const std::string marker = "document title: ";
  for (std::string line; std::getline(lines, line);) {
    auto at = line.find(marker);
    if (at != std::string::npos) last = line.substr(at + marker.size());
  }
  if (!last) return std::nullopt;
  auto parsed = nlohmann::json::parse(*last, nullptr, false);
  // A plain-text title becomes a JSON string, so callers test is_object() before looking up keys.
  if (parsed.is_discarded()) return nlohmann::json(*last);
  return parsed;
}

std::optional<std::string> ShellSession::window_id(const std::string& title) const {
  std::istringstream lines(shell_output("wmctrl -l 2>/dev/null"));
  for (std::string line; std::getline(lines, line);) {
    // "0x00a00003  0 host title"
    std::istringstream fields(line);
    std::string id, desktop, host;
    fields >> id >> desktop >> host;
    std::string rest;
    std::getline(fields, rest);
    // Extraction stops before the space that separates host and title. Just that one is removed,
    // as the title has to match exactly.
    if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    if (rest == title) return id;
  }
  return std::nullopt;
}

void ShellSession::close_window(const std::string& id) const { shell_output("wmctrl -i -c " + id); }

fs::path ShellSession::screenshot(const std::string& name) const {
  fs::path file = folder_ / (name + ".png");
  shell_output("import -window root '" + file.string() + "' 2>/dev/null");
  return file;
}

}  // namespace velquor::e2e
