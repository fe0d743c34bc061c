#pragma once
// Signal handlers shared by the bare programs the shell is measured against.
#include <webkit2/webkit2.h>

// The self-check of the dev service's certificate is the shell's job; a bare program trusts it and
// loads the page again, as the shell does once its check has passed.
inline gboolean trust_and_reload(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                                 gpointer) {
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate,
                                                    g_uri_get_host(parsed));
  g_uri_unref(parsed);
  webkit_web_view_load_uri(view, uri);
  return TRUE;
}

// The title under G_MESSAGES_DEBUG=bare, as the shell logs it: the round-trip pages report there.
inline void log_title(GObject* view, GParamSpec*, gpointer) {
  g_log("bare", G_LOG_LEVEL_DEBUG, "document title: %s", webkit_web_view_get_title(WEBKIT_WEB_VIEW(view)));
}
