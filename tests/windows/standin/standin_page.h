/* The stand-in's web view: what the shell installed on it, and the scripted page it plays. */
#ifndef VELQUOR_STANDIN_PAGE_H
#define VELQUOR_STANDIN_PAGE_H

#include "standin.h"

typedef struct StandinPage {
  StandinObject base;
  HWND parent;
  wchar_t* source;
  wchar_t* filters[8];
  int filter_count;
  char invoke_key[64];
  int played;   /* the script runs after the first completed navigation only */
  int pending;  /* scheme requests not answered yet */
  int scripts_pending;  /* document scripts whose registration has not completed */
  int new_windows;      /* NewWindowRequested raised so far */
  UINT64 navigations;   /* the last navigation's id */
  ICoreWebView2WebResourceRequestedEventHandler* WebResourceRequested;
  ICoreWebView2WebMessageReceivedEventHandler* WebMessageReceived;
  ICoreWebView2NavigationStartingEventHandler* NavigationStarting;
  ICoreWebView2ContentLoadingEventHandler* ContentLoading;
  ICoreWebView2NavigationCompletedEventHandler* NavigationCompleted;
  ICoreWebView2NewWindowRequestedEventHandler* NewWindowRequested;
  ICoreWebView2DownloadStartingEventHandler* DownloadStarting;
} StandinPage;

StandinPage* standin_page_of(ICoreWebView2* webview);
void standin_page_destroy(StandinObject* page);
void standin_page_navigate(StandinPage* page, const wchar_t* uri);
/* NavigateToString: the document shows at once, as "about:blank". */
void standin_page_show_string(StandinPage* page, const wchar_t* html);
void standin_page_add_script(StandinPage* page, const wchar_t* script);
void standin_page_add_filter(StandinPage* page, const wchar_t* filter);

/* The engine's response object, made by the environment. */
ICoreWebView2WebResourceResponse* standin_response(IStream* content, int status, LPCWSTR reason, LPCWSTR headers);

#endif
