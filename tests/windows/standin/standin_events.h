/* Raising the engine's events at the shell's handlers. */
#ifndef VELQUOR_STANDIN_EVENTS_H
#define VELQUOR_STANDIN_EVENTS_H

#include "standin.h"

/* A scheme request; its answer is recorded as response.<id>, response_headers.<id> and
 * response_body.<id> when the shell gives it. *pending counts the unanswered ones. */
void standin_raise_request(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventHandler* handler,
                           const char* id, const char* method, const char* uri, const char* headers,
                           const char* body, int* pending);
void standin_raise_message(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventHandler* handler,
                           const char* source, const char* message);
/* phase 0: starting (answers whether it may go on); 1: completed. id: the navigation's, the same
 * in each of its events. */
int standin_raise_navigation(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventHandler* starting,
                             ICoreWebView2NavigationCompletedEventHandler* completed, const wchar_t* uri,
                             int phase, UINT64 id);
/* The navigation's document (or, error_page, the engine's own error page) begins to show. */
void standin_raise_content_loading(ICoreWebView2* sender, ICoreWebView2ContentLoadingEventHandler* handler, UINT64 id,
                                   int error_page);

/* window.open of url; the shell's answer is recorded as new_window.<n>: "refused" (handled, no
 * window given), "popup" (the engine would open a window of its own) or "window given". */
struct StandinPage;
void standin_raise_new_window(struct StandinPage* page, const char* url, int user_initiated);
/* The completion of a navigation that failed with the engine's status (COREWEBVIEW2_WEB_ERROR_STATUS). */
void standin_raise_failed_navigation(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventHandler* completed,
                                     const wchar_t* uri, int status, UINT64 id);

#endif
