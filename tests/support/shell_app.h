#pragma once
// The program's own composition on the headless backend, spoken to the way a local page would:
// requests on the ipc scheme with the bridge's headers.
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "platform/headless/headless_backend.h"
#include "runtime/app.h"
#include "updater/install_environment.h"
#include "updater/options.h"

namespace velquor::test_support {

inline constexpr const char* shell_page = "http://shell.localhost";

struct ShellAppSettings {
  platform::PlatformProfile profile = platform::PlatformProfile::for_windows();
  Json updater_config;  // null: the context's own "updater" entry
  updater::UpdaterOptions updater_options;
  std::shared_ptr<updater::InstallEnvironment> install_env;  // null: the real system
  std::vector<runtime::Module> extra_modules;                // registered after process
  bool background_update = false;  // the program's own set-up hook: the automatic update task
};

struct PageAnswer {
  int status = 0;  // 0: no answer came
  bool ok = false;  // "Shell-Response: ok"
  std::string body;
  Json json() const;  // the body parsed (null when it is not JSON)
};

class ShellApp {
 public:
  explicit ShellApp(ShellAppSettings settings = {});
  ~ShellApp();  // asks the loop to end (status 0) and joins it

  // False when building failed; error() then says why.
  bool started() const { return app_ != nullptr; }
  const std::string& error() const { return error_; }

  // A POST of body to the ipc scheme of web view "main" for command, from origin.
  std::shared_future<platform::SchemeResponse> send(const std::string& command, const std::string& body = "{}",
                                                    const std::string& origin = shell_page);
  // The answer, waiting a few seconds at most (status 0 when none came).
  PageAnswer call(const std::string& command, const std::string& body = "{}",
                  const std::string& origin = shell_page);
  // Scripts evaluated in "main" so far.
  std::vector<std::string> scripts();

  runtime::AppHandle handle() const { return app_->handle(); }
  platform::HeadlessBackend& backend() { return *backend_; }
  // Waits for the loop to end and gives the status App::run returned.
  int join();

 private:
  platform::HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<runtime::App> app_;
  std::thread loop_;
  std::promise<int> status_;
  std::string invoke_key_;
  std::string error_;
};

// A channel argument the page would send for callback id.
std::string channel_argument(std::uint32_t id);

}  // namespace velquor::test_support
