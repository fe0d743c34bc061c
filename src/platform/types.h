#pragma once
// Values that cross the platform seam: windows, web views, scheme requests and window events.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/http_header.h"
#include "platform/profile.h"

namespace velquor::platform {

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct Monitor {
  std::optional<std::string> name;
  PhysicalSize size;
  PhysicalPosition position;
  PhysicalPosition work_area_position;
  PhysicalSize work_area_size;
  double scale_factor = 1.0;
};

using base::HeaderList;

// The most a page may send in one request or message: well above the largest real call (a
// channel's data, an image's bytes), far below what would exhaust the program's memory.
inline constexpr std::size_t max_page_input = 64 * 1024 * 1024;
// The longest string the native message channel hands over, in characters: the engine's hand-over
// costs the window's loop time by length, so the channel refuses longer ones in the page.
inline constexpr std::size_t max_page_message = 16 * 1024 * 1024;

// One request of the web view's custom-scheme interception.
struct SchemeRequest {
  std::string method;
  std::string url;  // as the engine gives it; the path may arrive percent-encoded
  HeaderList headers;
  std::string body;
  // The body was longer than max_page_input; the backend stopped reading it and body is empty.
  bool body_too_large = false;
};

struct SchemeResponse {
  int status = 200;
  HeaderList headers;
  std::string body;
};

// Called at most once; may be called from any thread.
using SchemeResponder = std::function<void(SchemeResponse)>;
using SchemeHandler = std::function<void(SchemeRequest, SchemeResponder)>;

// Why the web view could not load a document of its own window.
struct LoadFailure {
  enum class Kind {
    network,                // no route, no name, refused, timed out, the TLS handshake broke off
    untrusted_certificate,  // the server's certificate is not one this system trusts
  };
  Kind kind = Kind::network;
  std::string url;     // the address that failed
  std::string detail;  // the engine's own words, for standard error
};

struct WindowSpec {
  std::string label;
  std::string title;
  double width = 800, height = 600;  // logical pixels
  std::optional<double> min_width, min_height, max_width, max_height;
  std::optional<double> x, y;
  bool center = false;
  bool maximized = false;
  bool visible = true;
  bool focus = true;
  bool fullscreen = false;
  bool decorations = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool skip_taskbar = false;
  bool content_protected = false;
  bool transparent = false;
  bool shadow = true;
  // RGBA icon, 4 bytes a pixel, or none.
  std::optional<std::pair<PhysicalSize, std::string>> icon;
};

// What becomes of a page's request for a new window. The page itself never gets one.
enum class NewWindowAnswer { refuse, open_in_system_browser };

struct WebviewSpec {
  std::string label;
  std::string url;
  std::string user_agent;
  std::string data_folder;
  std::string browser_args;
  bool autoplay_without_gesture = true;
  bool devtools = false;
  bool zoom_hotkeys = false;
  bool drag_drop = true;
  // Run at document creation in the top-level document only, in this order.
  std::vector<std::string> init_scripts;
  // Custom schemes by name ("shell", "ipc").
  std::map<std::string, SchemeHandler> schemes;
  // A string posted by the page's native message channel, with the address of the document that
  // posted it, taken where the page cannot change it (never the web view's current address, which
  // already names the next document while a navigation is under way).
  std::function<void(std::string message, std::string sender_url)> on_message;
  // Every navigation is asked here first.
  std::function<bool(const std::string& url)> on_navigation;
  // started=false once the load has finished.
  std::function<void(const std::string& url, bool started)> on_page_load;
  // A page's request for a new window (unset: refused); user_initiated when a gesture asked.
  std::function<NewWindowAnswer(const std::string& url, bool user_initiated)> on_new_window;
  // The top document's load failed for one of LoadFailure's reasons before any of it showed:
  // HTML to show in its place as a document without an origin (no bridge grant can match it),
  // or none for the engine's own error page.
  std::function<std::optional<std::string>(const LoadFailure&)> on_load_failed;
};

enum class WindowEventKind {
  close_requested,
  destroyed,
  moved,
  resized,
  focused,
  blurred,
  scale_changed,
  theme_changed,
  drag_enter,
  drag_over,
  drag_drop,
  drag_leave,
};

struct WindowEvent {
  WindowEventKind kind;
  std::string window;  // label
  PhysicalSize size;               // resized, scale_changed
  PhysicalPosition position;       // moved
  double x = 0, y = 0;             // drag position
  double scale_factor = 1.0;       // scale_changed
  std::string theme;               // theme_changed: "light" or "dark"
  std::vector<std::string> paths;  // drag_enter, drag_drop
};

// What a window query answers, read in one go on the loop thread.
struct WindowState {
  std::string title;
  double scale_factor = 1.0;
  PhysicalPosition inner_position, outer_position;
  PhysicalSize inner_size, outer_size;
  bool fullscreen = false, minimized = false, maximized = false, focused = false;
  bool decorated = true, resizable = true, maximizable = true, minimizable = true;
  bool closable = true, visible = true, enabled = true, always_on_top = false;
  std::string theme = "light";
};

}  // namespace velquor::platform
