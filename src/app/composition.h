#pragma once
// How the program is put together: the builder with its modules and set-up hook, and the parts
// the application is built from (backend, context, built-in modules, window creation).
#include <memory>

#include "context/context.h"
#include "platform/backend.h"
#include "runtime/app.h"

namespace velquor::app {

// Draws the run's invoke key; registers "updater" and
// "process" and sets the program's set-up hook. A failing system random generator is fatal.
runtime::Builder make_builder(const platform::PlatformProfile& profile);

// The built-in modules, the channel module, and the main window's creation on backend.
runtime::AppParts make_parts(std::unique_ptr<platform::Backend> backend, context::Context context);

// Creates a window and its web view from its record: settings, data folder, the local asset
// scheme, the bridge, the modules' page-load hooks; then announces them to the pages.
Result<void, std::string> create_window(const runtime::AppHandle& app, const context::WindowConfig& window);

}  // namespace velquor::app
