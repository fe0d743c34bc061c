#pragma once
// One WebKitGTK web view built from a WebviewSpec: its own engine context with a persistent data
// folder, the shell's schemes, scripts and message channel, and the shell's user-facing settings
// (no zoom by the user, no developer tools, media autoplay without a gesture).
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "base/result.h"
#include "platform/gtk/download_saving.h"
#include "platform/gtk/object_ref.h"
#include "platform/loop_access.h"
#include "platform/gtk/tls_trust.h"
#include "platform/types.h"

namespace velquor::platform::gtk {

class NativeWebview {
 public:
  // Creates the web view (not yet loading); trust may be null. The error is the data folder's.
  static Result<std::unique_ptr<NativeWebview>, std::string> create(WebviewSpec spec,
                                                                   std::shared_ptr<const TlsTrust> trust,
                                                                   LoopAccess loop);
  // Stops every callback into the shell; the widget goes with its window.
  ~NativeWebview();
  NativeWebview(const NativeWebview&) = delete;
  NativeWebview& operator=(const NativeWebview&) = delete;

  const std::string& label() const { return spec_.label; }
  GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
  void load(const std::string& url);
  // Scripts run in the page in the order handed over; their results and errors are dropped.
  void evaluate(const std::string& script);
  std::optional<std::string> url() const;

 private:
  NativeWebview(WebviewSpec spec, std::shared_ptr<const TlsTrust> trust);
  void build(const std::string& data_folder, const LoopAccess& loop);

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
  static gboolean on_tls_error(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer);
  static gboolean on_key_press(GtkWidget*, GdkEventKey*, gpointer);
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);
  static void on_zoom(GObject*, GParamSpec*, gpointer);
  static gboolean on_event(GtkWidget*, GdkEvent*, gpointer);
  static void on_title(GObject*, GParamSpec*, gpointer);

  WebviewSpec spec_;
  std::shared_ptr<const TlsTrust> trust_;
  Liveness alive_ = make_liveness();
  ObjectRef<WebKitWebContext> context_;
  ObjectRef<WebKitUserContentManager> content_;
  ObjectRef<WebKitWebView> view_;
  std::unique_ptr<DownloadSaving> downloads_;
  std::map<std::string, int> tls_attempts_;  // TLS recoveries tried, by host
  // The address whose certificate was just judged: its load fails next, and is either loaded
  // again (vouched for) or failed for an untrusted certificate.
  struct CertificateJudgement {
    std::string uri;
    bool vouched = false;
  };
  std::optional<CertificateJudgement> certificate_judgement_;
};

}  // namespace velquor::platform::gtk
