/*
 * Runs the program's composition on a headless backend in a second thread while the test's thread
 * sends it requests. The constructor makes the invoke key, registers the modules, builds the app,
 * starts the loop and waits for the backend before giving "main" its page address. If the key or
 * the build fails, app_ stays empty and error_ holds the reason, so started() has to be checked
 * before anything is sent.
 */
#include "support/shell_app.h"

#include <chrono>

#include "app/composition.h"
#include "app/update_task.h"
#include "base/percent.h"
#include "bridge/invoke_key.h"
#include "bridge/scripts/init_script.h"
#include "context/context.h"
#include "process/process_module.h"
#include "updater/page/updater_module.h"

namespace velquor::test_support {

using namespace std::chrono_literals;

Json PageAnswer::json() const { return Json::parse(body, nullptr, false); }

ShellApp::ShellApp(ShellAppSettings settings) {
  auto key = bridge::make_invoke_key();
  if (!key) {
    error_ = key.error();
    return;
  }
  invoke_key_ = *key;
  auto backend = std::make_unique<platform::HeadlessBackend>(settings.profile);
  // The raw pointer is taken before ownership moves into the app's parts, and is how the tests
  // reach the backend afterwards.
  backend_ = backend.get();

  runtime::Builder builder;
  const auto& profile = settings.profile;
  updater::UpdaterTarget target{profile.target_os, profile.target_arch, profile.bundle_type};
  auto env = settings.install_env ? settings.install_env : std::make_shared<updater::SystemInstallEnvironment>();
  builder.register_module(updater::updater_module(settings.updater_options, target, env));
  builder.register_module(process::process_module());
  for (auto& module : settings.extra_modules) builder.register_module(std::move(module));
  if (settings.background_update) builder.set_setup(app::start_background_update);

  auto context = context::make_context();
  if (!settings.updater_config.is_null()) context.config.modules["updater"] = settings.updater_config;
  auto built = runtime::App::build(std::move(builder), app::make_parts(std::move(backend), std::move(context), invoke_key_));
  if (!built) {
    error_ = built.error();
    return;
  }
  // The app gets its final place on the heap before the thread starts, because the thread calls
  // run() through app_.
  app_ = std::make_unique<runtime::App>(std::move(*built));
  loop_ = std::thread([this] { status_.set_value(app_->run()); });
  backend_->wait_until_ready();
  backend_->set_page_url("main", shell_page);
}

ShellApp::~ShellApp() {
  if (!app_) return;
  // After join() the thread is no longer joinable, so no exit is requested from a loop that has
  // already ended.
  if (loop_.joinable()) {
    app_->handle().request_exit(0);
    loop_.join();
  }
}

int ShellApp::join() {
  // A promise hands out its future once, so join() can be called only once per object; a second
  // call throws.
  auto status = status_.get_future().get();
  if (loop_.joinable()) loop_.join();
  return status;
}

std::shared_future<platform::SchemeResponse> ShellApp::send(const std::string& command, const std::string& body,
                                                            const std::string& origin) {
  const std::string url = backend_->profile().ipc_base +
                          base::percent_encode(command, base::PercentEncodeSet::component);
  platform::HeaderList headers{{"Content-Type", "application/json"},
                               {"Shell-Callback", "11"},
                               {"Shell-Error", "22"},
                               {"Shell-Invoke-Key", invoke_key_},
                               {"Origin", origin}};
  return backend_->send_scheme_request("main", "ipc", {"POST", url, std::move(headers), body});
}

PageAnswer ShellApp::call(const std::string& command, const std::string& body, const std::string& origin) {
  auto response = send(command, body, origin);
  // On a timeout the default answer is returned, with status 0 and ok false.
  if (response.wait_for(10s) != std::future_status::ready) return {};
  const auto& answer = response.get();
  bool ok = false;
  // Without a "Shell-Response" header ok stays false, whatever the status.
  for (const auto& [name, value] : answer.headers) {
    if (name == "Shell-Response") ok = value == "ok";
  }
  return {answer.status, ok, answer.body};
}

std::vector<std::string> ShellApp::scripts() { return backend_->scripts("main"); }

std::string channel_argument(std::uint32_t id) { return "__CHANNEL__:" + std::to_string(id); }

}  // namespace velquor::test_support
