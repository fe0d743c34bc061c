#pragma once
// How the program is put together: the builder with its modules and set-up hook, and the parts
// the application is built from (backend, context, built-in modules, window creation).
#include <memory>

#include "context/context.h"
#include "platform/backend.h"
#include "runtime/app.h"

namespace velquor::app {

// The run's invoke key, drawn first. A failing system random generator is fatal.
std::string draw_invoke_key();

// Registers "updater" and "process" and sets the program's set-up hook.
runtime::Builder make_builder(const platform::PlatformProfile& profile);

// The built-in modules, the channel module, and the main window's creation on backend. Every web
// view's bridge is given invoke_key: the run has one key for all its pages.
runtime::AppParts make_parts(std::unique_ptr<platform::Backend> backend, context::Context context,
                             std::string invoke_key);

// The application built from builder and parts; a failure is fatal.
runtime::App build_or_exit(runtime::Builder builder, runtime::AppParts parts);

// Runs application until it ends, then ends the process at once with its status: worker threads may
// still be in a download, and nothing is waited for.
[[noreturn]] void run_and_exit(runtime::App& application);

// Creates a window and its web view from its record: settings, data folder, the local asset
// scheme, the bridge with invoke_key, the modules' page-load hooks; then announces them to the
// pages.
Result<void, std::string> create_window(const runtime::AppHandle& app, const context::WindowConfig& window,
                                        const std::string& invoke_key);

}  // namespace velquor::app
