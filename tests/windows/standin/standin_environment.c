/* The stand-in's environment and the response objects it makes for the shell. */
#include "standin.h"

#include <stdlib.h>

#include "standin_page.h"

/* Builds the environment object and the response objects the shell creates through it. The first
   call of each maker fills a static vtable that its later objects share. A response keeps its own
   stream reference and copies of the two texts, which record_answer later reads back through the
   getters and standin_response_headers. Asking the environment for a controller logs the parent
   window's title and maximized state, then hands over to standin_create_controller. */
typedef struct Response {
  /* Must stay first: the interface pointer and the Response pointer are the same address, and the
     casts below depend on that. */
  StandinObject base;
  IStream* content;
  int status;
  wchar_t* reason;
  wchar_t* headers;
} Response;

static const IID* const response_iids[] = {&IID_ICoreWebView2WebResourceResponse, NULL};

/* Gives back what standin_response took: the stream reference and both text copies. The Response's
   own memory is not freed here. */
static void response_destroy(StandinObject* object) {
  Response* r = (Response*)object;
  if (r->content) IStream_Release(r->content);
  free(r->reason);
  free(r->headers);
}

static HRESULT STDMETHODCALLTYPE response_get_Content(ICoreWebView2WebResourceResponse* self, IStream** out) {
  Response* r = (Response*)self;
  /* The caller gets a reference of its own to release. A response made without content yields NULL
     and still S_OK. */
  if (r->content) IStream_AddRef(r->content);
  *out = r->content;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE response_get_StatusCode(ICoreWebView2WebResourceResponse* self, int* out) {
  *out = ((Response*)self)->status;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE response_get_ReasonPhrase(ICoreWebView2WebResourceResponse* self, LPWSTR* out) {
  *out = standin_co_text(((Response*)self)->reason);
  return S_OK;
}

/* The stand-in reads the header text back through its own object (not an engine interface). */
const wchar_t* standin_response_headers(ICoreWebView2WebResourceResponse* response) {
  /* Borrowed, not copied: the text lasts only as long as the response. The cast holds only for
     objects made by standin_response. */
  return ((Response*)response)->headers;
}

ICoreWebView2WebResourceResponse* standin_response(IStream* content, int status, LPCWSTR reason, LPCWSTR headers) {
  static void* table[sizeof(ICoreWebView2WebResourceResponseVtbl) / sizeof(void*)];
  static int filled = 0;
  if (!filled) {
    standin_vtable(table, sizeof table);
    ICoreWebView2WebResourceResponseVtbl* v = (ICoreWebView2WebResourceResponseVtbl*)table;
    v->get_Content = response_get_Content;
    v->get_StatusCode = response_get_StatusCode;
    v->get_ReasonPhrase = response_get_ReasonPhrase;
    filled = 1;
  }
  Response* r = (Response*)standin_new(sizeof(Response), table, response_iids, response_destroy);
  if (content) IStream_AddRef(content);
  r->content = content;
  r->status = status;
  /* A NULL text is stored as an empty one, so the field does not carry the caller's NULL. */
  r->reason = _wcsdup(reason ? reason : L"");
  r->headers = _wcsdup(headers ? headers : L"");
  return (ICoreWebView2WebResourceResponse*)r;
}

static const IID* const environment_iids[] = {&IID_ICoreWebView2Environment, NULL};

static HRESULT STDMETHODCALLTYPE environment_CreateController(
    ICoreWebView2Environment* self, HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  (void)self;
  /* Holds at most 511 characters plus the terminator; a longer title is cut. */
  wchar_t title[512] = {0};
  GetWindowTextW(parent, title, 512);
  standin_log("window.title", title);
  /* Read before the controller exists, so it records how the window looked when the shell asked
     for one. */
  standin_log_utf8("window.maximized_at_creation", IsZoomed(parent) ? "1" : "0");
  return standin_create_controller(parent, handler);
}

static HRESULT STDMETHODCALLTYPE environment_CreateResponse(ICoreWebView2Environment* self, IStream* content,
                                                           int status, LPCWSTR reason, LPCWSTR headers,
                                                           ICoreWebView2WebResourceResponse** out) {
  (void)self;
  *out = standin_response(content, status, reason, headers);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE environment_get_BrowserVersionString(ICoreWebView2Environment* self, LPWSTR* out) {
  (void)self;
  *out = standin_co_text(L"131.0.0.0 stand-in");
  return S_OK;
}

ICoreWebView2Environment* standin_environment(void) {
  static void* table[sizeof(ICoreWebView2EnvironmentVtbl) / sizeof(void*)];
  static int filled = 0;
  if (!filled) {
    standin_vtable(table, sizeof table);
    ICoreWebView2EnvironmentVtbl* v = (ICoreWebView2EnvironmentVtbl*)table;
    v->CreateCoreWebView2Controller = environment_CreateController;
    v->CreateWebResourceResponse = environment_CreateResponse;
    v->get_BrowserVersionString = environment_get_BrowserVersionString;
    filled = 1;
  }
  return (ICoreWebView2Environment*)standin_new(sizeof(StandinObject), table, environment_iids, NULL);
}
