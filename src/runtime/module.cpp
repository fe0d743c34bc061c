#include "runtime/module.h"

#include <algorithm>

#include "base/mutex.h"

namespace velquor::runtime {

void register_module(std::vector<Module>& list, Module module) {
  std::erase_if(list, [&](const Module& m) { return m.name == module.name; });
  list.push_back(std::move(module));
}

void ModuleTable::add(Module module) {
  auto added = std::make_shared<const Module>(std::move(module));
  MutexLock lock(mutex_);
  std::erase_if(modules_, [&](const auto& m) { return m->name == added->name; });
  modules_.push_back(std::move(added));
}

std::shared_ptr<const Module> ModuleTable::find(std::string_view name) const {
  MutexLock lock(mutex_);
  for (const auto& module : modules_) {
    if (module->name == name) return module;
  }
  return nullptr;
}

std::optional<bool> ModuleTable::handle(std::string_view name, Invocation& invocation) const {
  // A command may take its time, or register further state; nothing of it runs under the lock.
  const auto module = find(name);
  if (!module) return std::nullopt;
  // A module without a handler gives false, the same answer as for a command it does not know.
  return module->handle ? module->handle(invocation) : false;
}

std::vector<std::string> ModuleTable::names() const {
  MutexLock lock(mutex_);
  std::vector<std::string> names;
  for (const auto& module : modules_) names.push_back(module->name);
  return names;
}

std::vector<std::string> ModuleTable::page_scripts() const {
  MutexLock lock(mutex_);
  std::vector<std::string> scripts;
  for (const auto& module : modules_) {
    if (!module->page_script.empty()) scripts.push_back(module->page_script);
  }
  return scripts;
}

std::vector<std::shared_ptr<const Module>> ModuleTable::snapshot() const {
  MutexLock lock(mutex_);
  return modules_;
}

void notify_page_load(const AppHandle& app, const ModuleTable& modules, const WebviewRef& webview,
                      const PageLoad& load) {
  // A module added by one of these hooks is not in the copy and hears nothing of this load.
  for (const auto& module : modules.snapshot()) {
    if (module->on_page_load) module->on_page_load(app, webview, load);
  }
}

}  // namespace velquor::runtime
