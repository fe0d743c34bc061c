/*
 * Puts the application together and runs it to the end of the process. The invoke key goes into
 * the window-creation callback held by the parts, builder and parts become the application, and
 * the callback then makes windows from their records. A key that cannot be drawn or a build that
 * fails goes to runtime::fatal, and the dereference after it relies on that call not returning. A
 * window that cannot be made is instead reported to the caller as an error value.
 */
#include "app/composition.h"

#include <cstdio>

#include "app/offline_recovery.h"
#include "app/update_task.h"
#include "bridge/channel.h"
#include "bridge/events.h"
#include "bridge/invoke_key.h"
#include "bridge/webview_bridge.h"
#include "modules/core/builtin_modules.h"
#include "os/process.h"
#include "process/process_module.h"
#include "shell/main_window.h"
#include "updater/page/updater_module.h"

namespace velquor::app {
std::string draw_invoke_key() {
  auto key = bridge::make_invoke_key();
  if (!key) runtime::fatal("unable to generate random bytes from the operating system: " + key.error());
  return std::move(*key);
}

runtime::Builder make_builder(const platform::PlatformProfile& profile) {
  runtime::Builder builder;
  builder.register_module(updater::updater_module(updater_options(), updater_target(profile)));
  builder.register_module(process::process_module());
  builder.set_setup(start_background_update);
  return builder;
}

runtime::AppParts make_parts(std::unique_ptr<platform::Backend> backend, context::Context context,
                             std::string invoke_key) {
  runtime::AppParts parts;
  // Reads the profile while backend is still held here; the next line moves it away and leaves
  // this pointer null.
  parts.builtin_modules = modules::core::builtin_modules(backend->profile());
  parts.backend = std::move(backend);
  parts.context = std::move(context);
  parts.channel_module = bridge::channel_module();
  // The key stays with the composition, which hands it to each web view's bridge: the runtime
  // neither keeps nor reads it.
  parts.create_window = [key = std::move(invoke_key)](const runtime::AppHandle& app,
                                                      const context::WindowConfig& window) {
    return create_window(app, window, key);
  };
  parts.page_handles_close = bridge::page_handles_close;
  return parts;
}

runtime::App build_or_exit(runtime::Builder builder, runtime::AppParts parts) {
  auto application = runtime::App::build(std::move(builder), std::move(parts));
  if (!application) runtime::fatal(application.error());
  return std::move(*application);
}

void run_and_exit(runtime::App& application) {
  int status = application.run();
  // The process is ended at once below, so text still buffered in C output streams is written out
  // first.
  std::fflush(nullptr);
  os::exit_now(status);
}

Result<void, std::string> create_window(const runtime::AppHandle& app, const context::WindowConfig& window,
                                        const std::string& invoke_key) {
  auto& backend = app.backend();
  // Tested before any spec is built: without the web view runtime the user gets a dialog and the
  // caller an error text.
  if (!backend.webview_runtime_available()) {
    backend.show_missing_runtime_dialog();
    return make_unexpected(std::string(platform::missing_runtime_text));
  }
  const auto& context = app.context();
  auto webview = shell::webview_spec(window, context.config.identifier, *context.assets);
  if (!webview) return make_unexpected(webview.error());
  bridge::attach_bridge(app, *webview, window.label, window.use_https_scheme, invoke_key);
  // While the service cannot be reached the window shows the shell's own page instead of the
  // engine's error, and comes back to the service by itself.
  auto recovery = std::make_shared<OfflineRecovery>(webview->url, window.title);
  // Both hooks hold the same recovery object, so failures counted here are cleared by finished
  // loads below, and it lives as long as either hook.
  webview->on_load_failed = [recovery](const platform::LoadFailure& failure) { return recovery->page_for(failure); };
  webview->on_page_load = [app, recovery, ref = runtime::WebviewRef{webview->label, window.label}](
                              const std::string& url, bool started) {
    using Phase = runtime::PageLoad::Phase;
    if (!started) recovery->load_finished(url);
    runtime::notify_page_load(app, app.modules(), ref, {started ? Phase::started : Phase::finished, url});
  };
  // Copied now because the spec is moved into the backend, while the announcement afterwards still
  // needs the label.
  std::string webview_label = webview->label;
  if (auto created = backend.create_window(shell::window_spec(window, context.default_window_icon),
                                           std::move(*webview));
      !created) {
    return created;
  }
  bridge::announce_window_created(app, window.label, webview_label);
  return {};
}

}  // namespace velquor::app
