#include "platform/gtk/native_webview.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/gtk/default_handler.h"
#include "platform/gtk/message_channel.h"
#include "platform/gtk/page_printing.h"
#include "platform/gtk/scheme_route.h"
#include "platform/new_window.h"

namespace velquor::platform::gtk {
namespace {

// Messages of the domain "velquor-gtk" show with G_MESSAGES_DEBUG=velquor-gtk: the start-up
// benchmark reads the load-finished line, the end-to-end tests read the pages' reports from the
// document-title lines.
constexpr const char* log_domain = "velquor-gtk";

Result<void, std::string> make_folder(const std::string& path) {
  if (g_mkdir_with_parents(path.c_str(), 0700) != 0) {
    return make_unexpected("cannot create the web view's data folder " + path + ": " + std::strerror(errno));
  }
  return {};
}

WebKitWebContext* make_context(const std::string& data_folder) {
  std::string cache = data_folder + "/cache";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_folder.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  return context;
}

WebKitSettings* make_settings(const WebviewSpec& spec) {
  WebKitSettings* settings = webkit_settings_new();
  if (!spec.user_agent.empty()) webkit_settings_set_user_agent(settings, spec.user_agent.c_str());
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, spec.devtools);
  webkit_settings_set_media_playback_requires_user_gesture(settings, !spec.autoplay_without_gesture);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Every window a page asks for comes to the shell's own decision ("create"), which refuses
  // those the user did not start and says so, instead of the engine dropping them unseen.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  // The dashboard is plain documents and 2D drawing, which the engine paints on the CPU as fast.
  // Composited mode costs its web process about 100 MB more (a GL context with its driver and
  // layer buffers, measured by bench/gtk/compare.sh), more than the shell may add to the engine.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  return settings;
}

// The reasons a load fails that say the service cannot be reached now (and may be later).
bool network_failure(const GError* error) {
  if (error->domain == G_RESOLVER_ERROR || error->domain == G_TLS_ERROR) return true;
  if (error->domain == G_IO_ERROR) {
    return error->code != G_IO_ERROR_CANCELLED && error->code != G_IO_ERROR_NOT_FOUND &&
           error->code != G_IO_ERROR_NOT_SUPPORTED;
  }
  return error->domain == WEBKIT_NETWORK_ERROR &&
         (error->code == WEBKIT_NETWORK_ERROR_FAILED || error->code == WEBKIT_NETWORK_ERROR_TRANSPORT);
}

}  // namespace

NativeWebview::NativeWebview(WebviewSpec spec, std::shared_ptr<const TlsTrust> trust)
    : spec_(std::move(spec)), trust_(std::move(trust)) {}

Result<std::unique_ptr<NativeWebview>, std::string> NativeWebview::create(WebviewSpec spec,
                                                                         std::shared_ptr<const TlsTrust> trust,
                                                                         LoopAccess loop) {
  std::string data_folder = spec.data_folder;
  if (!data_folder.empty()) {
    auto made = make_folder(data_folder + "/cache");
    if (!made) return make_unexpected(made.error());
  }
  std::unique_ptr<NativeWebview> webview(new NativeWebview(std::move(spec), std::move(trust)));
  webview->build(data_folder, loop);
  return webview;
}

void NativeWebview::build(const std::string& data_folder, const LoopAccess& loop) {
  context_ = ObjectRef<WebKitWebContext>::adopt(data_folder.empty() ? webkit_web_context_new_ephemeral()
                                                                    : make_context(data_folder));
  for (const auto& [scheme, handler] : spec_.schemes) {
    register_scheme(context_.get(), scheme, handler, alive_, loop);
  }

  // A page must not be able to write files into the user's folders by itself (an a[download]
  // click needs no gesture): every download waits for the user's choice in the Save dialog.
  downloads_ = std::make_unique<DownloadSaving>(context_.get());

  content_ = ObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  g_signal_connect(content_.get(), (std::string("script-message-received::") + native_message_handler).c_str(),
                   G_CALLBACK(on_message), this);
  install_message_channel(content_.get());
  for (const auto& source : spec_.init_scripts) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    webkit_user_script_unref(script);
  }

  auto settings = ObjectRef<WebKitSettings>::adopt(make_settings(spec_));
  auto policies = ObjectRef<WebKitWebsitePolicies>::adopt(webkit_website_policies_new_with_policies(
      "autoplay", spec_.autoplay_without_gesture ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_ALLOW_WITHOUT_SOUND,
      nullptr));
  // The view starts floating; the shell holds it as its own reference, the window only borrows it.
  view_ = ObjectRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "settings", settings.get(),
                   "user-content-manager", content_.get(), "website-policies", policies.get(), nullptr))));

  g_signal_connect(view_.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_.get(), "load-failed-with-tls-errors", G_CALLBACK(on_tls_error), this);
  g_signal_connect(view_.get(), "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_.get(), "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_.get(), "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(view_.get(), "context-menu", G_CALLBACK(on_context_menu), this);
  g_signal_connect(view_.get(), "notify::zoom-level", G_CALLBACK(on_zoom), this);
  g_signal_connect(view_.get(), "event", G_CALLBACK(on_event), this);
  g_signal_connect(view_.get(), "notify::title", G_CALLBACK(on_title), this);
  // The cookie file is given once the view has started the engine's network process, before the
  // view's first load: given earlier it starts that process itself, ahead of everything else the
  // first load waits for; given once a load is under way, the process swaps its cookie jar under
  // the session, which it pays for at its exit.
  if (!data_folder.empty()) {
    std::string cookies = data_folder + "/cookies.sqlite";
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(context_.get())),
        cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
}

NativeWebview::~NativeWebview() {
  alive_.reset();
  downloads_.reset();
  g_signal_handlers_disconnect_by_data(context_.get(), this);
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  // The references go with the members: the view first, then its content manager and context.
}

void NativeWebview::load(const std::string& url) { webkit_web_view_load_uri(view_.get(), url.c_str()); }

void NativeWebview::evaluate(const std::string& script) {
  // No completion callback: nothing reads a script's result, and without one the engine has no
  // result to hand back.
  webkit_web_view_evaluate_javascript(view_.get(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

std::optional<std::string> NativeWebview::url() const {
  const char* uri = webkit_web_view_get_uri(view_.get());
  if (!uri) return std::nullopt;
  return std::string(uri);
}

gboolean NativeWebview::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<NativeWebview*>(data);
  // A new window's navigation is no navigation of this view: "create" decides what becomes of it.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
      !self->spec_.on_navigation) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (self->spec_.on_navigation(uri ? uri : "")) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void NativeWebview::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<NativeWebview*>(data);
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
  const char* uri = webkit_web_view_get_uri(view);
  std::string url = uri ? uri : "";
  if (event == WEBKIT_LOAD_FINISHED) g_log(log_domain, G_LOG_LEVEL_DEBUG, "load finished: %s", url.c_str());
  if (self->spec_.on_page_load) self->spec_.on_page_load(url, event == WEBKIT_LOAD_STARTED);
}

// A certificate the system does not trust is accepted only when it chains to the configured
// extra authority and is valid for the failing host; then that certificate alone is allowed for
// that host and the page loads again. A few times per host at most, so a bad chain cannot loop.
gboolean NativeWebview::on_tls_error(WebKitWebView* view, gchar* failing_uri, GTlsCertificate* certificate,
                                     GTlsCertificateFlags, gpointer data) {
  constexpr int max_attempts_per_host = 4;
  auto* self = static_cast<NativeWebview*>(data);
  if (!failing_uri) return FALSE;
  // Unless the certificate is vouched for below, the load fails next for this reason.
  self->certificate_judgement_ = CertificateJudgement{failing_uri, false};
  if (!self->trust_) return FALSE;
  GUri* uri = g_uri_parse(failing_uri, G_URI_FLAGS_NONE, nullptr);
  if (!uri) return FALSE;
  std::string host = g_uri_get_host(uri) ? g_uri_get_host(uri) : "";
  gint port = g_uri_get_port(uri);
  g_uri_unref(uri);
  if (host.empty()) return FALSE;
  const int attempt = ++self->tls_attempts_[host];
  if (attempt > max_attempts_per_host) return FALSE;
  if (!self->trust_->vouches_for(certificate, host, static_cast<std::uint16_t>(port > 0 ? port : 443))) {
    return FALSE;
  }
  self->certificate_judgement_->vouched = true;
  webkit_web_context_allow_tls_certificate_for_host(self->context_.get(), certificate, host.c_str());
  // The permission travels to the network process on its own and mostly arrives before the new
  // request; when it has not (a busy machine), the same error comes back and the next load waits
  // a little longer for it: at once, then 100, 200 ms later.
  const guint delay_ms = attempt == 1 ? 0 : 100u << (attempt - 2);
  g_log(log_domain, G_LOG_LEVEL_DEBUG, "certificate vouched for %s: load again in %u ms", host.c_str(), delay_ms);
  struct Reload {
    ObjectRef<WebKitWebView> view;
    std::string uri;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, delay_ms,
      [](gpointer data) -> gboolean {
        auto* reload = static_cast<Reload*>(data);
        webkit_web_view_load_uri(reload->view.get(), reload->uri.c_str());
        return G_SOURCE_REMOVE;
      },
      new Reload{ObjectRef<WebKitWebView>::share(view), failing_uri},
      [](gpointer data) { delete static_cast<Reload*>(data); });
  return TRUE;
}

void NativeWebview::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* self = static_cast<NativeWebview*>(data);
  auto message = posted_message(result);
  if (!message || !self->spec_.on_message) return;
  self->spec_.on_message(std::move(message->text), std::move(message->sender_url));
}

// The shell never makes a second web view: the shell's answer sends an address to the system's
// browser or refuses it with one line on standard error.
GtkWidget* NativeWebview::on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer data) {
  auto* self = static_cast<NativeWebview*>(data);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string url = uri ? uri : "";
  const bool user_initiated = webkit_navigation_action_is_user_gesture(action);
  const NewWindowAnswer answer =
      self->spec_.on_new_window ? self->spec_.on_new_window(url, user_initiated) : NewWindowAnswer::refuse;
  if (answer == NewWindowAnswer::open_in_system_browser && external_address(url)) {
    g_log(log_domain, G_LOG_LEVEL_DEBUG, "new window opened in the system's browser: %s", url.c_str());
    open_with_default_handler(GTK_WIDGET(view), url);
  } else {
    std::fprintf(stderr, "%s\n", new_window_refusal_line(url).c_str());
  }
  return nullptr;
}

// Only a failure before anything of the document showed is replaced; the engine's own
// interruptions (a stop, a policy decision, a download) are no failures of the service. A
// document that had begun to show when its connection broke stays as it came, without the
// engine's error page over it (as WebView2 keeps it on Windows).
gboolean NativeWebview::on_load_failed(WebKitWebView* view, WebKitLoadEvent event, gchar* failing_uri, GError* error,
                                       gpointer data) {
  auto* self = static_cast<NativeWebview*>(data);
  const std::string uri = failing_uri ? failing_uri : "";
  g_log(log_domain, G_LOG_LEVEL_DEBUG, "load failed: %s: %s", uri.c_str(), error ? error->message : "");
  auto judgement = std::exchange(self->certificate_judgement_, std::nullopt);
  if (judgement && judgement->uri != uri) judgement.reset();
  // A vouched-for certificate's page is being loaded again: no error page in between.
  if (judgement && judgement->vouched) return TRUE;
  if (!self->spec_.on_load_failed || event == WEBKIT_LOAD_FINISHED || !error) return FALSE;
  if (event == WEBKIT_LOAD_COMMITTED) return network_failure(error) ? TRUE : FALSE;
  std::optional<LoadFailure::Kind> kind;
  if (judgement || g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE)) {
    kind = LoadFailure::Kind::untrusted_certificate;
  } else if (network_failure(error)) {
    kind = LoadFailure::Kind::network;
  }
  if (!kind) return FALSE;
  auto page = self->spec_.on_load_failed(LoadFailure{*kind, uri, error->message ? error->message : ""});
  if (!page) return FALSE;
  webkit_web_view_load_html(view, page->c_str(), "about:blank");
  return TRUE;
}

gboolean NativeWebview::on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer) {
  // Ctrl+P prints as in a browser; the engine itself binds no key to printing.
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers == GDK_CONTROL_MASK && (event->keyval == GDK_KEY_p || event->keyval == GDK_KEY_P)) {
    show_print_dialog(WEBKIT_WEB_VIEW(widget));
    return TRUE;
  }
  return FALSE;
}

gboolean NativeWebview::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                        gpointer data) {
  auto* self = static_cast<NativeWebview*>(data);
  if (self->spec_.devtools) return FALSE;
  for (GList* item = webkit_context_menu_get_items(menu); item;) {
    GList* next = item->next;
    auto* entry = static_cast<WebKitContextMenuItem*>(item->data);
    if (webkit_context_menu_item_get_stock_action(entry) == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) {
      webkit_context_menu_remove(menu, entry);
    }
    item = next;
  }
  return FALSE;
}

// Ctrl with plus, minus, 0 or the wheel still reaches the page, whose own handlers may use them;
// only a change of the zoom level, whatever asked for it, is taken back.
void NativeWebview::on_zoom(GObject* view, GParamSpec*, gpointer data) {
  auto* self = static_cast<NativeWebview*>(data);
  if (self->spec_.zoom_hotkeys) return;
  auto* web_view = WEBKIT_WEB_VIEW(view);
  if (webkit_web_view_get_zoom_level(web_view) != 1.0) webkit_web_view_set_zoom_level(web_view, 1.0);
}

void NativeWebview::on_title(GObject* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
  g_log(log_domain, G_LOG_LEVEL_DEBUG, "document title: %s", title ? title : "");
}

gboolean NativeWebview::on_event(GtkWidget*, GdkEvent* event, gpointer data) {
  auto* self = static_cast<NativeWebview*>(data);
  // The engine scales the page on a touchpad pinch; the shell's pages do not zoom.
  return !self->spec_.zoom_hotkeys && event->type == GDK_TOUCHPAD_PINCH ? TRUE : FALSE;
}

}  // namespace velquor::platform::gtk
