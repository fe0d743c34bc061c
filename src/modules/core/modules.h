#pragma once
// The built-in page command modules, one function each, composed by builtin_modules().
#include <vector>

#include "platform/types.h"
#include "runtime/module.h"

namespace velquor::modules::core {

// "path": base directories and path text in the profile's convention; supplies `plugins.path`.
runtime::Module path_module(const platform::PlatformProfile& profile);
// "window": window and monitor queries, maximise toggle and dragging; supplies the drag-region
// script.
runtime::Module window_module(const platform::PlatformProfile& profile);
// "webview": the web views and their bounds.
runtime::Module webview_module();
// "app": version, name, identifiers and the package kind recorded in the executable.
runtime::Module app_module(const platform::PlatformProfile& profile);
// "resources": releasing an object a page holds by resource id.
runtime::Module resources_module();
// "image": RGBA images held by resource id; decoding of files is not part of this build.
runtime::Module image_module();
// "menu": menus and their items held by resource id (a model only: no native menus here).
runtime::Module menu_module();

}  // namespace velquor::modules::core
