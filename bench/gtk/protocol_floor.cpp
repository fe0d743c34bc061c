// The least a program speaking the shell's bridge protocol can spend in this engine: the bare
// program of bare_webview.cpp, plus only what the protocol itself asks of every call, with none of
// the shell's code. Beside bare's echo it shows what the protocol costs; beside the shell, what the
// shell adds to it.
//   protocol_floor PAGE_FILE   the page at floor://localhost/, a local page of its own scheme
//   protocol_floor URL         a remote page (trusting the certificate authority in $BARE_CA_FILE)
// Both pages call window.__SHELL_INTERNALS__.invoke as they do in the shell. Per call:
//  - page: two ids and their table entries; over the custom protocol a fetch to
//    ipc://localhost/<command> with the request headers the shell reads (Content-Type,
//    Shell-Callback, Shell-Error, Shell-Invoke-Key), the answer read by its Shell-Response and
//    Content-Type headers; once a fetch fails, a message carrying the same fields and the key,
//    handed to a script world of its own, which adds the document's address the shell must know;
//  - program: the request's header list, its body, the key checked, the caller's address read and
//    classified (local page granted, any other refused); the answer with its four headers, or,
//    for a message, the reply as a script calling runReply([id, value]).
// The message's fields are found by a plain scan instead of a JSON reader: a floor, not a bridge.
#include <cstring>
#include <string>
#include <string_view>

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "bare_signals.h"

namespace {

constexpr const char* invoke_key = "floor-key-0123456789-0123456789-0123456789";

// The page's end: invoke, callback table, both transports. The key is put in at start-up.
constexpr std::string_view key_placeholder = "__KEY__";
constexpr const char* page_script = R"(;(() => {
  const key = '__KEY__'
  const fetch = window.fetch
  const callbacks = new Map()
  let next = 1
  let fetchFailed = false
  const runReply = (reply) => { const done = callbacks.get(reply[0]); if (done) done(reply[1]) }
  const readBody = (response) =>
    (response.headers.get('content-type') || '').split(',')[0] === 'application/json' ? response.json() : response.text()
  function send(cmd, callback, error, payload) {
    if (!fetchFailed) {
      const headers = { 'Content-Type': 'application/json', 'Shell-Callback': callback, 'Shell-Error': error,
        'Shell-Invoke-Key': key }
      fetch('ipc://localhost/' + encodeURIComponent(cmd), { method: 'POST', body: JSON.stringify(payload), headers })
        .then((response) => {
          const id = response.headers.get('Shell-Response') === 'ok' ? callback : error
          return readBody(response).then((value) => runReply([id, value]))
        }, () => { fetchFailed = true; send(cmd, callback, error, payload) })
      return
    }
    window.ipc.postMessage(JSON.stringify({ cmd, callback, error, payload, options: {}, key }))
  }
  function invoke(cmd, payload = {}) {
    return new Promise((resolve, reject) => {
      const callback = next++
      const error = next++
      const settle = (done) => (value) => { callbacks.delete(callback); callbacks.delete(error); done(value) }
      callbacks.set(callback, settle(resolve))
      callbacks.set(error, settle(reject))
      send(cmd, callback, error, payload)
    })
  }
  window.__SHELL_INTERNALS__ = { invoke, runReply }
  const dispatch = EventTarget.prototype.dispatchEvent
  window.ipc = { postMessage: (s) => dispatch.call(window, new CustomEvent('floor-message', { detail: String(s) })) }
})())";

// The script world's end: the document's address goes with each message.
constexpr const char* world_script = R"(;(() => {
  const handler = window.webkit.messageHandlers.floor
  window.addEventListener('floor-message', (event) => {
    event.stopImmediatePropagation()
    handler.postMessage(document.location.href + '\n' + event.detail)
  }, true)
})())";

std::string local_page;

bool is_local(std::string_view address) { return address.starts_with("floor://localhost"); }

void answer(WebKitURISchemeRequest* request, const char* body, const char* type, bool ok) {
  GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(body), -1, g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, std::strlen(body));
  webkit_uri_scheme_response_set_content_type(response, type);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type);
  soup_message_headers_append(headers, "Shell-Response", ok ? "ok" : "error");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Shell-Response");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve_page(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(local_page.c_str()), -1, g_free);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(local_page.size()), "text/html");
  g_object_unref(stream);
}

void ipc_request(WebKitURISchemeRequest* request, gpointer) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* key = soup_message_headers_get_one(headers, "Shell-Invoke-Key");
  const char* origin = soup_message_headers_get_one(headers, "Origin");
  const bool well_formed = soup_message_headers_get_one(headers, "Content-Type") &&
                           soup_message_headers_get_one(headers, "Shell-Callback") &&
                           soup_message_headers_get_one(headers, "Shell-Error");
  char body[4096];
  gsize size = 0;
  if (GInputStream* stream = webkit_uri_scheme_request_get_http_body(request)) {
    g_input_stream_read_all(stream, body, sizeof body, &size, nullptr, nullptr);
    g_object_unref(stream);
  }
  const bool granted = well_formed && key && std::strcmp(key, invoke_key) == 0 && origin && is_local(origin);
  if (std::strcmp(webkit_uri_scheme_request_get_path(request), "/plugin%3Aapp%7Cversion") != 0) {
    answer(request, "\"unknown command\"", "application/json", false);
  } else {
    answer(request, granted ? "\"1.0.0\"" : "\"not allowed\"", "application/json", granted);
  }
}

// The number after "name": in the message text, or 0.
unsigned number_field(std::string_view text, std::string_view name) {
  const auto at = text.find(name);
  if (at == std::string_view::npos) return 0;
  unsigned value = 0;
  for (auto i = at + name.size(); i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

void message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
  GBytes* bytes = jsc_value_to_string_as_bytes(webkit_javascript_result_get_js_value(result));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  const std::string_view posted(data, size);
  const auto line = posted.find('\n');
  const std::string_view address = posted.substr(0, line);
  const std::string_view text = posted.substr(line + 1);
  const bool granted = text.find(invoke_key) != std::string_view::npos && is_local(address) &&
                       text.find("\"cmd\":\"plugin:app|version\"") != std::string_view::npos;
  const unsigned id = number_field(text, granted ? "\"callback\":" : "\"error\":");
  gchar* reply = g_strdup_printf("window.__SHELL_INTERNALS__.runReply([%u,%s])", id, granted ? "\"1.0.0\"" : "\"not allowed\"");
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), reply, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  g_free(reply);
  g_bytes_unref(bytes);
}

void add_script(WebKitUserContentManager* content, const char* source, const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
            : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc < 2) {
    g_printerr("usage: protocol_floor PAGE_FILE | URL\n");
    return 2;
  }
  const bool remote = std::strstr(argv[1], "://") != nullptr;
  if (!remote) {
    gchar* text = nullptr;
    if (!g_file_get_contents(argv[1], &text, nullptr, nullptr)) {
      g_printerr("cannot read %s\n", argv[1]);
      return 2;
    }
    local_page = text;
    g_free(text);
  }
  WebKitWebContext* context = webkit_web_context_get_default();
  auto* security = webkit_web_context_get_security_manager(context);
  for (const char* scheme : {"floor", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(context, "floor", serve_page, nullptr, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", ipc_request, nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1366, 768);
  gtk_window_maximize(GTK_WINDOW(window));
  GtkWidget* view = webkit_web_view_new_with_context(context);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
  webkit_user_content_manager_register_script_message_handler_in_world(content, "floor", "floor-world");
  g_signal_connect(content, "script-message-received::floor", G_CALLBACK(message), view);
  add_script(content, world_script, "floor-world");
  std::string page_end(page_script);
  page_end.replace(page_end.find(key_placeholder), key_placeholder.size(), invoke_key);
  add_script(content, page_end.c_str(), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  if (remote && g_getenv("BARE_CA_FILE")) g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(trust_and_reload), nullptr);
  g_signal_connect(view, "notify::title", G_CALLBACK(log_title), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), remote ? argv[1] : "floor://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
}
