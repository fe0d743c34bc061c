/*
 * Calls the module factories one after another; path, window and app receive the platform profile,
 * the other five take no argument. The order of the push_back calls is the order the header
 * promises.
 */
#include "modules/core/builtin_modules.h"

#include "bridge/events.h"
#include "modules/core/modules.h"

namespace velquor::modules::core {

std::vector<runtime::Module> builtin_modules(const platform::PlatformProfile& profile) {
  std::vector<runtime::Module> modules;
  modules.push_back(path_module(profile));
  modules.push_back(bridge::event_module());
  modules.push_back(window_module(profile));
  modules.push_back(webview_module());
  modules.push_back(app_module(profile));
  modules.push_back(resources_module());
  modules.push_back(image_module());
  modules.push_back(menu_module());
  return modules;
}

}  // namespace velquor::modules::core
