/* A stand-in for the WebView2 runtime, for tests under Wine: it proves the shell's side of the COM
 * seam, not a browser engine. Loaded by velquor.exe in place of EmbeddedBrowserWebView.dll when
 * WEBVIEW2_BROWSER_EXECUTABLE_FOLDER names its folder, it records what the shell asks of it
 * (environment options, settings, scripts, filters, navigations, evaluated scripts, responses) in
 * the file named by VELQUOR_STANDIN_LOG, and plays the "page" written in the file named by
 * VELQUOR_STANDIN_SCRIPT once the first navigation has completed. */
#ifndef VELQUOR_STANDIN_H
#define VELQUOR_STANDIN_H

#define COBJMACROS
#include <windows.h>
#include <objbase.h>

#include <WebView2.h>

/* Every object: a vtable, a count of references and the interfaces it answers to. */
typedef struct StandinObject {
  const void* vtbl;
  LONG refs;
  const IID* const* iids;
  void (*destroy)(struct StandinObject*);
} StandinObject;

/* Fills a vtable of count slots: IUnknown's three, then "not implemented" everywhere else. */
void standin_vtable(void** table, size_t bytes);
void* standin_new(size_t size, const void* vtbl, const IID* const* iids, void (*destroy)(StandinObject*));
HRESULT STDMETHODCALLTYPE standin_query(IUnknown* self, REFIID riid, void** out);
ULONG STDMETHODCALLTYPE standin_add_ref(IUnknown* self);
ULONG STDMETHODCALLTYPE standin_release(IUnknown* self);

/* The log: one "key<TAB>value" line each, value as UTF-8 with \ and line breaks escaped. */
void standin_log(const char* key, const wchar_t* value);
void standin_log_utf8(const char* key, const char* value);
char* standin_utf8(const wchar_t* text); /* free() it */
wchar_t* standin_wide(const char* text);  /* free() it */
wchar_t* standin_co_text(const wchar_t* text); /* CoTaskMemAlloc'd copy for out-parameters */

/* Runs fn(arg) later on this thread's message loop, as the engine answers asynchronously. */
void standin_later(void (*fn)(void*), void* arg);

ICoreWebView2Environment* standin_environment(void);
HRESULT standin_create_controller(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);

#endif
