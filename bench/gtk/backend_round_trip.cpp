// The shell's GTK backend answering the same round-trip page as bare_webview --round-trip, so the
// cost of the backend's scheme plumbing (request copy, responder, response headers) shows on its
// own. --message-probe instead loads a page whose top document and a frame of another origin both
// try to post native messages, and prints what reaches the shell.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gtk/gtk_backend.h"
#include "round_trip_page.h"

using namespace velquor::platform;

namespace {

constexpr const char* message_probe_page = R"(<!doctype html><title>probe</title>
<iframe src="data:text/html,<script>
try { window.webkit.messageHandlers.velquorNativeMessage.postMessage('from-frame-handler') } catch (e) {}
try { parent.dispatchEvent(new CustomEvent('velquor-native-message', { detail: 'from-frame-event' })) } catch (e) {}
try { parent.ipc.postMessage('from-frame-parent-ipc') } catch (e) {}
</script>"></iframe>
<script>
let handlerVisible = !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velquorNativeMessage)
window.ipc.postMessage('from-top handler-visible=' + handlerVisible + ' frozen=' + Object.isFrozen(window.ipc))
setTimeout(() => window.ipc.postMessage('done'), 1500)
</script>)";

}  // namespace

int main(int argc, char** argv) {
  bool probe = argc > 1 && std::strcmp(argv[1], "--message-probe") == 0;
  auto created = GtkBackend::create();
  if (!created) {
    std::fprintf(stderr, "%s\n", created.error().c_str());
    return 1;
  }
  GtkBackend& backend = **created;
  const std::string page = probe ? message_probe_page : round_trip_page;
  WindowSpec window;
  window.label = "main";
  window.title = "backend round trip";
  window.width = 1366;
  window.height = 768;
  window.maximized = true;  // as bare_webview, which paints as many pixels as the shell
  WebviewSpec webview;
  webview.label = "main";
  // SHOW_REQUEST=1: the page calls a second scheme, as a page calls the shell's, and the first
  // request is printed as the shell receives it.
  bool cross = std::getenv("SHOW_REQUEST") != nullptr;
  webview.url = cross ? "echo://localhost/?scheme=other" : "echo://localhost/";
  webview.schemes["echo"] = [page](SchemeRequest request, SchemeResponder respond) {
    bool echo = request.url.ends_with("/echo");
    static bool shown = false;
    if (echo && !shown && std::getenv("SHOW_REQUEST")) {
      shown = true;
      std::printf("%s %s body=%s\n", request.method.c_str(), request.url.c_str(), request.body.c_str());
      for (const auto& [name, value] : request.headers) std::printf("  %s: %s\n", name.c_str(), value.c_str());
      std::fflush(stdout);
    }
    respond({200, {{"Content-Type", echo ? "application/json" : "text/html"}}, echo ? "{\"ok\":true}" : page});
  };
  webview.schemes["other"] = webview.schemes["echo"];
  webview.on_message = [&backend](std::string message, std::string url) {
    std::printf("message: %s from %s\n", message.c_str(), url.c_str());
    std::fflush(stdout);
    if (message == "done") backend.stop_loop(0);
  };
  LoopCallbacks callbacks;
  callbacks.on_ready = [&] {
    if (auto made = backend.create_window(window, webview); !made) {
      std::fprintf(stderr, "%s\n", made.error().c_str());
      backend.stop_loop(1);
    }
  };
  callbacks.on_window_event = [&](const WindowEvent& event) {
    if (event.kind == WindowEventKind::close_requested) backend.stop_loop(0);
  };
  return backend.run(callbacks);
}
