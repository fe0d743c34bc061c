#pragma once
// The built-in modules every application registers first.
#include <vector>

#include "platform/types.h"
#include "runtime/module.h"

namespace velquor::modules::core {

// path, event, window, webview, app, resources, image, menu, in that order; the page scripts
// (path conventions, drag regions) follow profile.
std::vector<runtime::Module> builtin_modules(const platform::PlatformProfile& profile);

}  // namespace velquor::modules::core
