#pragma once
// Errors of the window-shell platform and their display texts, as a page receives them.
#include <cstdint>
#include <string>

#include <fmt/format.h>

namespace velquor::runtime {

struct ShellError {
  std::string text;

  static ShellError window_not_found() { return {"window not found"}; }
  static ShellError webview_not_found() { return {"webview not found"}; }
  static ShellError invalid_resource(std::uint32_t id) {
    return {fmt::format("The resource id {} is invalid.", id)};
  }
  static ShellError asset_not_found(const std::string& path) { return {"asset not found: " + path}; }
  static ShellError invalid_url(const std::string& why) { return {"invalid url: " + why}; }
  static ShellError invalid_event_name(const std::string& name) {
    return {"only alphanumeric, '-', '/', ':', '_' permitted for event names: " + name};
  }
  static ShellError json(const std::string& why) { return {"JSON error: " + why}; }
  static ShellError runtime(const std::string& why) { return {"runtime error: " + why}; }
  // The run loop has ended: nothing can reach a web view any more.
  static ShellError event_loop_closed() { return {"failed to send message to the event loop"}; }
  static ShellError unknown_path() { return {"unknown path"}; }
  static ShellError no_parent() { return {"path does not have a parent"}; }
  static ShellError no_extension() { return {"path does not have an extension"}; }
  static ShellError no_basename() { return {"path does not have a basename"}; }
  static ShellError current_dir(const std::string& why) { return {"failed to read current dir: " + why}; }
  static ShellError random(const std::string& why) {
    return {"unable to generate random bytes from the operating system: " + why};
  }
  static ShellError menu(const std::string& why) { return {"menu error: " + why}; }
  static ShellError icon(const std::string& why) { return {"invalid icon: " + why}; }
};

}  // namespace velquor::runtime
