/*
 * Supplies the runtime tests with a ready application: test_context makes the configuration, and
 * build_test_app joins it with the caller's Builder and returns the App together with a pointer to
 * its backend.
 */
#pragma once
// A small application on the headless backend with one window "main" and no bridge.
#include <memory>

#include "platform/headless/headless_backend.h"
#include "runtime/app.h"

namespace velquor::runtime::testing {

inline context::Context test_context() {
  context::Context context;
  context::WindowConfig main;
  main.label = "main";
  main.url = "https://service.test/dashboard";
  context.config.windows.push_back(main);
  return context;
}

struct TestApp {
  // Borrowed from the backend handed to the application; not to be used once app has been reset.
  platform::HeadlessBackend* backend = nullptr;
  std::optional<App> app;
};

inline Result<TestApp, std::string> build_test_app(Builder builder, context::Context context = test_context()) {
  auto backend = std::make_unique<platform::HeadlessBackend>(platform::PlatformProfile::for_windows());
  TestApp test;
  // Taken before the move below, which leaves the unique_ptr empty.
  test.backend = backend.get();
  AppParts parts;
  parts.backend = std::move(backend);
  parts.context = std::move(context);
  parts.channel_module.name = "__SHELL_CHANNEL__";
  parts.create_window = [](const AppHandle& app, const context::WindowConfig& window) {
    platform::WindowSpec spec;
    // Window and webview share one label, so "main" addresses either.
    spec.label = window.label;
    platform::WebviewSpec webview;
    webview.label = window.label;
    webview.url = window.url;
    return app.backend().create_window(spec, std::move(webview));
  };
  auto app = App::build(std::move(builder), std::move(parts));
  if (!app) return make_unexpected(app.error());
  test.app.emplace(std::move(*app));
  return test;
}

}  // namespace velquor::runtime::testing
