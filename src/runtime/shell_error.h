#pragma once
// Errors of the application runtime and their display texts, as a page receives them.
// One type for all of them: the platform's commands of every module (window, path, event, menu,
// image...) fail with these kinds, and the page sees the text alone, so the texts live together
// here, grouped by where they arise, rather than beside each module.
#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace velquor::runtime {

struct ShellError {
  std::string text;

  // Windows, web views and the run loop.
  static ShellError window_not_found() { return {"window not found"}; }
  static ShellError webview_not_found() { return {"webview not found"}; }
  // The run loop has ended: nothing can reach a web view any more.
  static ShellError event_loop_closed() { return {"failed to send message to the event loop"}; }
  static ShellError runtime(const std::string& why) { return {"runtime error: " + why}; }

  // Resource tables, embedded assets and addresses.
  static ShellError invalid_resource(std::uint32_t id) {
    return {fmt::format("The resource id {} is invalid.", id)};
  }
  static ShellError asset_not_found(const std::string& path) { return {"asset not found: " + path}; }
  static ShellError invalid_url(const std::string& why) { return {"invalid url: " + why}; }

  // Events and JSON values.
  static ShellError invalid_event_name(const std::string& name) {
    return {"only alphanumeric, '-', '/', ':', '_' permitted for event names: " + name};
  }
  static ShellError json(const std::string& why) { return {"JSON error: " + why}; }

  // Paths and folders (the path module).
  static ShellError unknown_path() { return {"unknown path"}; }
  static ShellError no_parent() { return {"path does not have a parent"}; }
  static ShellError no_extension() { return {"path does not have an extension"}; }
  static ShellError no_basename() { return {"path does not have a basename"}; }
  static ShellError current_dir(const std::string& why) { return {"failed to read current dir: " + why}; }

  // The operating system's random generator, menus and icons.
  static ShellError random(const std::string& why) {
    return {"unable to generate random bytes from the operating system: " + why};
  }
  static ShellError menu(const std::string& why) { return {"menu error: " + why}; }
  static ShellError icon(const std::string& why) { return {"invalid icon: " + why}; }
};

}  // namespace velquor::runtime
