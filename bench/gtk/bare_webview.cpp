// The bare engine the shell is measured against: one GtkWindow holding one WebKitWebView.
//   bare_webview URL          open URL (trusting the certificate authority in $BARE_CA_FILE)
//   bare_webview --round-trip answer a page's fetches to echo://localhost/echo and its messages to
//                             the "echo" handler, on the page of round_trip_page.h
//   bare_webview --echo URL   the same answers for the page at URL (another origin)
// With G_MESSAGES_DEBUG=bare it logs "load finished" and the document title like the shell does.
#include <cstring>
#include <string>

#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "bare_signals.h"
#include "round_trip_page.h"

// A page of another origin needs the answers that let its fetch through: the preflight, and the
// allowed origin on every answer. Each preflight is logged, to count them.
static void echo(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  bool preflight = method && std::strcmp(method, "OPTIONS") == 0;
  if (preflight) g_log("bare", G_LOG_LEVEL_DEBUG, "echo: preflight");
  const char* body = preflight ? "" : std::strcmp(path, "/echo") == 0 ? "{\"ok\":true}" : round_trip_page;
  GInputStream* stream = g_memory_input_stream_new_from_data(g_strdup(body), -1, g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, std::strlen(body));
  webkit_uri_scheme_response_set_content_type(response, path[1] == 'e' ? "application/json" : "text/html");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  if (preflight) soup_message_headers_append(headers, "Access-Control-Allow-Headers", "*");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// The message transport's bare echo: the message goes back, as an argument of an evaluated script,
// as the shell's answers do (each script differs, as each of the shell's names its call).
static void echo_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer view) {
  gchar* message = jsc_value_to_json(webkit_javascript_result_get_js_value(result), 0);
  gchar* reply = g_strdup_printf("window.__echoReply(%s)", message ? message : "null");
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(view), reply, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  g_free(reply);
  g_free(message);
}

static void loaded(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_FINISHED) g_log("bare", G_LOG_LEVEL_DEBUG, "load finished: %s", webkit_web_view_get_uri(view));
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  bool round_trip = argc > 1 && std::strcmp(argv[1], "--round-trip") == 0;
  bool echo_remote = argc > 2 && std::strcmp(argv[1], "--echo") == 0;
  const char* url = round_trip ? "echo://localhost/" : echo_remote ? argv[2] : argc > 1 ? argv[1] : "about:blank";
  WebKitWebContext* context = webkit_web_context_get_default();
  if (round_trip || echo_remote) {
    webkit_web_context_register_uri_scheme(context, "echo", echo, nullptr, nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "echo");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "echo");
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The shell's window size and state, so both paint the same number of pixels.
  gtk_window_set_default_size(GTK_WINDOW(window), 1366, 768);
  gtk_window_maximize(GTK_WINDOW(window));
  GtkWidget* view = webkit_web_view_new_with_context(context);
  if (round_trip || echo_remote) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
    g_signal_connect(content, "script-message-received::echo", G_CALLBACK(echo_message), view);
    webkit_user_content_manager_register_script_message_handler(content, "echo");
  }
  gtk_container_add(GTK_CONTAINER(window), view);
  if (!round_trip && g_getenv("BARE_CA_FILE")) g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(trust_and_reload), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(loaded), nullptr);
  g_signal_connect(view, "notify::title", G_CALLBACK(log_title), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);
  gtk_main();
}
