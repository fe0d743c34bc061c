/* The event arguments the stand-in hands to the shell's handlers. */
#include "standin_events.h"

#include "standin_page.h"
#include "standin_body.h"

#include <shlwapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Builds the argument objects for resource requests, web messages, navigations, content loading
   and new windows, and calls the shell's handlers with them. The raising functions follow one
   pattern: fill a static method table on first use, create the object, invoke the handler
   synchronously, read back what it stored and release the object. A resource request can outlast
   that call: its deferral holds the arguments, and record_answer runs at Complete instead of
   straight after the handler. The caller's pending counter is raised before the handler runs and
   lowered once when the answer is recorded. */
const wchar_t* standin_response_headers(ICoreWebView2WebResourceResponse* response);

/* ---- request headers and their iterator ---- */

typedef struct Headers {
  StandinObject base;
  /* Number of slots in use. names[i] and values[i] belong together, and slots from count upward
     are unset. */
  int count;
  wchar_t* names[32];
  wchar_t* values[32];
  int at;  /* iterator position */
} Headers;

static const IID* const headers_iids[] = {&IID_ICoreWebView2HttpRequestHeaders, NULL};
static const IID* const iterator_iids[] = {&IID_ICoreWebView2HttpHeadersCollectionIterator, NULL};

typedef struct Iterator {
  StandinObject base;
  /* Owned reference, so the iterator stays usable after the shell has released the headers
     themselves. */
  Headers* headers;
} Iterator;

/* Frees the first count pairs only, the ones make_headers filled. */
static void headers_destroy(StandinObject* object) {
  Headers* h = (Headers*)object;
  for (int i = 0; i < h->count; ++i) {
    free(h->names[i]);
    free(h->values[i]);
  }
}

static HRESULT STDMETHODCALLTYPE iterator_GetCurrentHeader(ICoreWebView2HttpHeadersCollectionIterator* self,
                                                           LPWSTR* name, LPWSTR* value) {
  Headers* h = ((Iterator*)self)->headers;
  /* Past the last header, and for an empty collection from the start, the call fails and leaves
     both outputs untouched. */
  if (h->at >= h->count) return E_INVALIDARG;
  *name = standin_co_text(h->names[h->at]);
  *value = standin_co_text(h->values[h->at]);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE iterator_get_HasCurrentHeader(ICoreWebView2HttpHeadersCollectionIterator* self,
                                                               BOOL* has) {
  Headers* h = ((Iterator*)self)->headers;
  *has = h->at < h->count;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE iterator_MoveNext(ICoreWebView2HttpHeadersCollectionIterator* self, BOOL* more) {
  Headers* h = ((Iterator*)self)->headers;
  /* The position stops at count. With two headers the calls move it to 1 (more is TRUE), then to 2
     (FALSE), and further calls leave it at 2. Reaching the end is no error, so S_OK is returned
     there too. */
  if (h->at < h->count) ++h->at;
  *more = h->at < h->count;
  return S_OK;
}

static void iterator_destroy(StandinObject* object) { standin_release((IUnknown*)((Iterator*)object)->headers); }

static HRESULT STDMETHODCALLTYPE headers_GetIterator(ICoreWebView2HttpRequestHeaders* self,
                                                     ICoreWebView2HttpHeadersCollectionIterator** out) {
  static void* table[sizeof(ICoreWebView2HttpHeadersCollectionIteratorVtbl) / sizeof(void*)];
  static int filled = 0;
  /* The table is static and serves all iterators, so it is filled once. Its own methods are stored
     after standin_vtable has been given the whole table. */
  if (!filled) {
    standin_vtable(table, sizeof table);
    ICoreWebView2HttpHeadersCollectionIteratorVtbl* v = (ICoreWebView2HttpHeadersCollectionIteratorVtbl*)table;
    v->GetCurrentHeader = iterator_GetCurrentHeader;
    v->get_HasCurrentHeader = iterator_get_HasCurrentHeader;
    v->MoveNext = iterator_MoveNext;
    filled = 1;
  }
  Iterator* it = (Iterator*)standin_new(sizeof(Iterator), table, iterator_iids, iterator_destroy);
  it->headers = (Headers*)self;
  /* The position is kept in the Headers object, not in the iterator, so it is set back here for
     the new walk to begin at the first header. */
  it->headers->at = 0;
  /* Paired with the release in iterator_destroy. */
  standin_add_ref((IUnknown*)self);
  *out = (ICoreWebView2HttpHeadersCollectionIterator*)it;
  return S_OK;
}

/* "Name: value|Name: value" */
static Headers* make_headers(const char* text) {
  static void* table[sizeof(ICoreWebView2HttpRequestHeadersVtbl) / sizeof(void*)];
  static int filled = 0;
  if (!filled) {
    standin_vtable(table, sizeof table);
    ((ICoreWebView2HttpRequestHeadersVtbl*)table)->GetIterator = headers_GetIterator;
    filled = 1;
  }
  Headers* h = (Headers*)standin_new(sizeof(Headers), table, headers_iids, headers_destroy);
  /* strtok writes terminators into its input, so it works on a copy and the caller's text stays as
     it was. */
  char* copy = _strdup(text);
  /* Empty parts are passed over by strtok, and a "|" inside a value would split it. The limit of
     32 matches the two arrays; parts beyond it are dropped. */
  for (char* part = strtok(copy, "|"); part && h->count < 32; part = strtok(NULL, "|")) {
    /* The first ": " divides the part, so later ones stay in the value. From "A: 1|bad|B: x: y"
       come A with "1" and B with "x: y". */
    char* colon = strstr(part, ": ");
    /* A part without a colon and space is ignored and takes no slot. */
    if (colon == NULL) continue;
    *colon = '\0';
    h->names[h->count] = standin_wide(part);
    h->values[h->count] = standin_wide(colon + 2);
    ++h->count;
  }
  /* The stored names and values are separate wide strings, so the copy can go. */
  free(copy);
  return h;
}

/* ---- request ---- */

typedef struct Request {
  StandinObject base;
  wchar_t* uri;
  wchar_t* method;
  /* The body as the script gave it, possibly an "@file:" or "@bytes:" form; nothing is opened or
     made until the shell asks for the content. */
  char* body;
  char id[32];
  /* Owned reference, released with the request. */
  Headers* headers;
} Request;

static const IID* const request_iids[] = {&IID_ICoreWebView2WebResourceRequest, NULL};

/* Frees the texts but only releases the headers, since the shell may still hold them or an
   iterator over them. */
static void request_destroy(StandinObject* object) {
  Request* r = (Request*)object;
  free(r->uri);
  free(r->method);
  free(r->body);
  standin_release((IUnknown*)r->headers);
}

static HRESULT STDMETHODCALLTYPE request_get_Uri(ICoreWebView2WebResourceRequest* self, LPWSTR* out) {
  *out = standin_co_text(((Request*)self)->uri);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE request_get_Method(ICoreWebView2WebResourceRequest* self, LPWSTR* out) {
  *out = standin_co_text(((Request*)self)->method);
  return S_OK;
}

/* The body as the engine gives it: a stream, read as the shell asks for it. */
static HRESULT STDMETHODCALLTYPE request_get_Content(ICoreWebView2WebResourceRequest* self, IStream** out) {
  /* A new stream is made on each call, so every caller reads from the beginning and each stream
     logs its own body_read entry. For an empty body the output is NULL and the result still S_OK. */
  Request* r = (Request*)self;
  *out = standin_body_stream(r->id, r->body);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE request_get_Headers(ICoreWebView2WebResourceRequest* self,
                                                     ICoreWebView2HttpRequestHeaders** out) {
  Request* r = (Request*)self;
  /* The caller receives a reference of its own, as COM expects of a returned interface. Repeated
     calls give the same Headers object. */
  standin_add_ref((IUnknown*)r->headers);
  *out = (ICoreWebView2HttpRequestHeaders*)r->headers;
  return S_OK;
}

/* Keeps copies of the strings it is given, so the caller's buffers are not needed after it
   returns, even when the shell answers much later. The new request's reference passes to the
   caller. */
static Request* make_request(const char* id, const char* method, const char* uri, const char* headers,
                             const char* body) {
  static void* table[sizeof(ICoreWebView2WebResourceRequestVtbl) / sizeof(void*)];
  static int filled = 0;
  if (!filled) {
    standin_vtable(table, sizeof table);
    ICoreWebView2WebResourceRequestVtbl* v = (ICoreWebView2WebResourceRequestVtbl*)table;
    v->get_Uri = request_get_Uri;
    v->get_Method = request_get_Method;
    v->get_Content = request_get_Content;
    v->get_Headers = request_get_Headers;
    filled = 1;
  }
  Request* r = (Request*)standin_new(sizeof(Request), table, request_iids, request_destroy);
  r->uri = standin_wide(uri);
  r->method = standin_wide(method);
  r->body = _strdup(body);
  /* An id longer than 31 characters is cut, here and in the event arguments alike. */
  snprintf(r->id, sizeof r->id, "%s", id);
  r->headers = make_headers(headers);
  return r;
}

/* ---- the request event, its deferral and the recorded answer ---- */

typedef struct ResourceArgs {
  StandinObject base;
  Request* request;
  /* Owned reference to the last response the shell set, or NULL while there is none. */
  ICoreWebView2WebResourceResponse* response;
  char id[32];
  /* Points at the caller's counter, not a copy, so the counter has to outlive any deferral that is
     still open. */
  int* pending;
  int deferred;
  int answered;
} ResourceArgs;

static const IID* const resource_args_iids[] = {&IID_ICoreWebView2WebResourceRequestedEventArgs, NULL};
static const IID* const deferral_iids[] = {&IID_ICoreWebView2Deferral, NULL};

/* Writes the answer to the log under response.<id>, response_headers.<id> and response_body.<id>.
   It is called either from standin_raise_request or from deferral_Complete. */
static void record_answer(ResourceArgs* args) {
  /* Completing a deferral twice ends here; otherwise the pending counter would be lowered twice
     for one request. */
  if (args->answered) return;
  args->answered = 1;
  --*args->pending;
  char key[64];
  /* The longest prefix used with this buffer, "response_headers.", has 17 characters; with an id
     of at most 31 and the terminator that makes 49 of the 64. */
  snprintf(key, sizeof key, "response.%s", args->id);
  /* A handler that set no response gets the single entry "none", with no entries for headers or
     body. */
  if (args->response == NULL) {
    standin_log_utf8(key, "none");
    return;
  }
  int status = 0;
  ICoreWebView2WebResourceResponse_get_StatusCode(args->response, &status);
  char status_text[16];
  snprintf(status_text, sizeof status_text, "%d", status);
  standin_log_utf8(key, status_text);
  snprintf(key, sizeof key, "response_headers.%s", args->id);
  standin_log(key, standin_response_headers(args->response));
  IStream* content = NULL;
  ICoreWebView2WebResourceResponse_get_Content(args->response, &content);
  char body[65536];
  ULONG read = 0;
  /* Without a content stream the body is logged as empty text. */
  body[0] = '\0';
  if (content) {
    LARGE_INTEGER start = {0};
    /* The shell may have left the stream position anywhere, for example at the end after filling
       it, so reading starts from the beginning. */
    IStream_Seek(content, start, STREAM_SEEK_SET, NULL);
    /* One read of at most 65535 bytes, leaving the last byte of the buffer for the terminator. A
       longer body is logged only up to there. */
    IStream_Read(content, body, sizeof body - 1, &read);
    body[read] = '\0';
    IStream_Release(content);
  }
  snprintf(key, sizeof key, "response_body.%s", args->id);
  standin_log_utf8(key, body);
}

/* Runs when the last holder lets go, be it standin_raise_request or a deferral. The response is
   optional, the request is always there. */
static void resource_args_destroy(StandinObject* object) {
  ResourceArgs* a = (ResourceArgs*)object;
  standin_release((IUnknown*)a->request);
  if (a->response) ICoreWebView2WebResourceResponse_Release(a->response);
}

static HRESULT STDMETHODCALLTYPE args_get_Request(ICoreWebView2WebResourceRequestedEventArgs* self,
                                                  ICoreWebView2WebResourceRequest** out) {
  ResourceArgs* a = (ResourceArgs*)self;
  standin_add_ref((IUnknown*)a->request);
  *out = (ICoreWebView2WebResourceRequest*)a->request;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE args_put_Response(ICoreWebView2WebResourceRequestedEventArgs* self,
                                                   ICoreWebView2WebResourceResponse* response) {
  ResourceArgs* a = (ResourceArgs*)self;
  /* The new response is referenced before the old one is released, so setting the same one again
     cannot destroy it in between. Passing NULL takes the response away. */
  if (response) ICoreWebView2WebResourceResponse_AddRef(response);
  if (a->response) ICoreWebView2WebResourceResponse_Release(a->response);
  a->response = response;
  return S_OK;
}

typedef struct Deferral {
  StandinObject base;
  ResourceArgs* args;
} Deferral;

/* Only the reference is dropped. A deferral released without Complete records no answer, and the
   pending counter stays raised. */
static void deferral_destroy(StandinObject* object) { standin_release((IUnknown*)((Deferral*)object)->args); }

/* Unlike the download's deferral, this one keeps its arguments after completion; the answered flag
   is what makes a repeated call harmless. */
static HRESULT STDMETHODCALLTYPE deferral_Complete(ICoreWebView2Deferral* self) {
  record_answer(((Deferral*)self)->args);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE args_GetDeferral(ICoreWebView2WebResourceRequestedEventArgs* self,
                                                  ICoreWebView2Deferral** out) {
  static void* table[sizeof(ICoreWebView2DeferralVtbl) / sizeof(void*)];
  static int filled = 0;
  if (!filled) {
    standin_vtable(table, sizeof table);
    ((ICoreWebView2DeferralVtbl*)table)->Complete = deferral_Complete;
    filled = 1;
  }
  Deferral* d = (Deferral*)standin_new(sizeof(Deferral), table, deferral_iids, deferral_destroy);
  d->args = (ResourceArgs*)self;
  /* standin_raise_request releases its own reference as soon as the handler returns, so the
     deferral needs this one to reach the arguments at Complete. */
  standin_add_ref((IUnknown*)self);
  ((ResourceArgs*)self)->deferred = 1;  /* answered when completed */
  *out = (ICoreWebView2Deferral*)d;
  return S_OK;
}

/* handler is called without a test, so the caller must have one. pending is raised by one here and
   falls again when the answer is recorded, which may be after this function has returned. */
void standin_raise_request(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventHandler* handler,
                           const char* id, const char* method, const char* uri, const char* headers,
                           const char* body, int* pending) {
  static void* table[sizeof(ICoreWebView2WebResourceRequestedEventArgsVtbl) / sizeof(void*)];
  static int filled = 0;
  if (!filled) {
    standin_vtable(table, sizeof table);
    ICoreWebView2WebResourceRequestedEventArgsVtbl* v = (ICoreWebView2WebResourceRequestedEventArgsVtbl*)table;
    v->get_Request = args_get_Request;
    v->put_Response = args_put_Response;
    v->GetDeferral = args_GetDeferral;
    filled = 1;
  }
  ResourceArgs* a = (ResourceArgs*)standin_new(sizeof(ResourceArgs), table, resource_args_iids, resource_args_destroy);
  a->request = make_request(id, method, uri, headers, body);
  snprintf(a->id, sizeof a->id, "%s", id);
  a->pending = pending;
  /* Raised before the handler is invoked, because a handler may take a deferral and complete it
     within the call, which already lowers the counter. */
  ++*pending;
  ICoreWebView2WebResourceRequestedEventHandler_Invoke(handler, sender, (ICoreWebView2WebResourceRequestedEventArgs*)a);
  if (!a->deferred) record_answer(a);  /* answered (or not) at once, without a deferral */
  /* Frees the arguments at once if no one else holds them; with an open deferral they live on
     until that is released. */
  standin_release((IUnknown*)a);
}

/* ---- web messages ---- */

typedef struct MessageArgs {
  StandinObject base;
  wchar_t* source;
  wchar_t* message;
} MessageArgs;

static const IID* const message_iids[] = {&IID_ICoreWebView2WebMessageReceivedEventArgs, NULL};

/* Both texts are owned by the event arguments and go with them. */
static void message_destroy(StandinObject* object) {
  free(((MessageArgs*)object)->source);
  free(((MessageArgs*)object)->message);
}

static HRESULT STDMETHODCALLTYPE message_get_Source(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out) {
  *out = standin_co_text(((MessageArgs*)self)->source);
  return S_OK;
}

/* The message is held as text, so this succeeds every time; the shell's path for messages that are
   not strings is not reached from here. */
static HRESULT STDMETHODCALLTYPE message_TryGetString(ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* out) {
  *out = standin_co_text(((MessageArgs*)self)->message);
  return S_OK;
}

/* handler must not be NULL, as it is invoked without a test. The arguments are released right
   after the call, so they last longer only if the handler took a reference. */
void standin_raise_message(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventHandler* handler,
                           const char* source, const char* message) {
  static void* table[sizeof(ICoreWebView2WebMessageReceivedEventArgsVtbl) / sizeof(void*)];
  static int filled = 0;
  if (!filled) {
    standin_vtable(table, sizeof table);
    ICoreWebView2WebMessageReceivedEventArgsVtbl* v = (ICoreWebView2WebMessageReceivedEventArgsVtbl*)table;
    v->get_Source = message_get_Source;
    v->TryGetWebMessageAsString = message_TryGetString;
    filled = 1;
  }
  MessageArgs* m = (MessageArgs*)standin_new(sizeof(MessageArgs), table, message_iids, message_destroy);
  m->source = standin_wide(source);
  m->message = standin_wide(message);
  ICoreWebView2WebMessageReceivedEventHandler_Invoke(handler, sender, (ICoreWebView2WebMessageReceivedEventArgs*)m);
  standin_release((IUnknown*)m);
}

/* ---- navigation ---- */

typedef struct NavigationArgs {
  StandinObject base;
  wchar_t* uri;
  UINT64 id;
  /* Written by the starting event's put_Cancel and read back by raise_navigation; the completed
     event does not use it. */
  BOOL cancel;
  COREWEBVIEW2_WEB_ERROR_STATUS failure;  /* completed: UNKNOWN for a success */
} NavigationArgs;

static const IID* const starting_iids[] = {&IID_ICoreWebView2NavigationStartingEventArgs, NULL};
static const IID* const completed_iids[] = {&IID_ICoreWebView2NavigationCompletedEventArgs, NULL};

static void navigation_destroy(StandinObject* object) { free(((NavigationArgs*)object)->uri); }

static HRESULT STDMETHODCALLTYPE starting_get_Uri(ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* out) {
  *out = standin_co_text(((NavigationArgs*)self)->uri);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE starting_put_Cancel(ICoreWebView2NavigationStartingEventArgs* self, BOOL cancel) {
  ((NavigationArgs*)self)->cancel = cancel;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE starting_get_NavigationId(ICoreWebView2NavigationStartingEventArgs* self, UINT64* out) {
  *out = ((NavigationArgs*)self)->id;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE completed_get_NavigationId(ICoreWebView2NavigationCompletedEventArgs* self,
                                                            UINT64* out) {
  *out = ((NavigationArgs*)self)->id;
  return S_OK;
}

/* Success is not stored but derived: it is TRUE exactly when failure is UNKNOWN, the value
   standin_raise_navigation passes. */
static HRESULT STDMETHODCALLTYPE completed_get_IsSuccess(ICoreWebView2NavigationCompletedEventArgs* self, BOOL* out) {
  *out = ((NavigationArgs*)self)->failure == COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE completed_get_WebErrorStatus(ICoreWebView2NavigationCompletedEventArgs* self,
                                                              COREWEBVIEW2_WEB_ERROR_STATUS* out) {
  *out = ((NavigationArgs*)self)->failure;
  return S_OK;
}

/* Declared ahead so that the two public functions can share it: one passes UNKNOWN as the failure,
   the other a status of the caller's choice. */
static int raise_navigation(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventHandler* starting,
                            ICoreWebView2NavigationCompletedEventHandler* completed, const wchar_t* uri, int phase,
                            COREWEBVIEW2_WEB_ERROR_STATUS failure, UINT64 id);

/* phase 0 raises the starting event and returns 0 if the handler cancelled it, otherwise 1. Any
   other phase raises the completed event as a success and returns 1. To pair the two events for
   the shell, pass the same id in both calls. */
int standin_raise_navigation(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventHandler* starting,
                             ICoreWebView2NavigationCompletedEventHandler* completed, const wchar_t* uri,
                             int phase, UINT64 id) {
  return raise_navigation(sender, starting, completed, uri, phase, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, id);
}

/* Raises only the completed event, hence the NULL starting handler and phase 1; the result is
   always 1 there and is not passed on. A status equal to UNKNOWN would be reported to the shell as
   a success. */
void standin_raise_failed_navigation(ICoreWebView2* sender, ICoreWebView2NavigationCompletedEventHandler* completed,
                                     const wchar_t* uri, int status, UINT64 id) {
  raise_navigation(sender, NULL, completed, uri, 1, (COREWEBVIEW2_WEB_ERROR_STATUS)status, id);
}

typedef struct ContentArgs {
  StandinObject base;
  UINT64 id;
  BOOL error_page;
} ContentArgs;

static const IID* const content_iids[] = {&IID_ICoreWebView2ContentLoadingEventArgs, NULL};

static HRESULT STDMETHODCALLTYPE content_get_IsErrorPage(ICoreWebView2ContentLoadingEventArgs* self, BOOL* out) {
  *out = ((ContentArgs*)self)->error_page;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE content_get_NavigationId(ICoreWebView2ContentLoadingEventArgs* self, UINT64* out) {
  *out = ((ContentArgs*)self)->id;
  return S_OK;
}

void standin_raise_content_loading(ICoreWebView2* sender, ICoreWebView2ContentLoadingEventHandler* handler, UINT64 id,
                                   int error_page) {
  static void* table[sizeof(ICoreWebView2ContentLoadingEventArgsVtbl) / sizeof(void*)];
  static int filled = 0;
  if (!filled) {
    standin_vtable(table, sizeof table);
    ((ICoreWebView2ContentLoadingEventArgsVtbl*)table)->get_IsErrorPage = content_get_IsErrorPage;
    ((ICoreWebView2ContentLoadingEventArgsVtbl*)table)->get_NavigationId = content_get_NavigationId;
    filled = 1;
  }
  /* No handler means no event. The test comes before the object is created, so nothing has to be
     released. */
  if (handler == NULL) return;
  /* No destroy function is given because ContentArgs owns neither memory nor references beyond its
     base. */
  ContentArgs* c = (ContentArgs*)standin_new(sizeof(ContentArgs), table, content_iids, NULL);
  c->id = id;
  /* Turns any non-zero int into TRUE, so an error_page of 5 reaches the shell as 1. */
  c->error_page = error_page ? TRUE : FALSE;
  ICoreWebView2ContentLoadingEventHandler_Invoke(handler, sender, (ICoreWebView2ContentLoadingEventArgs*)c);
  standin_release((IUnknown*)c);
}

/* One NavigationArgs struct stands behind two interfaces; the table and IID list chosen at
   creation decide which event the object is. */
static int raise_navigation(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventHandler* starting,
                            ICoreWebView2NavigationCompletedEventHandler* completed, const wchar_t* uri, int phase,
                            COREWEBVIEW2_WEB_ERROR_STATUS failure, UINT64 id) {
  static void* starting_table[sizeof(ICoreWebView2NavigationStartingEventArgsVtbl) / sizeof(void*)];
  static void* completed_table[sizeof(ICoreWebView2NavigationCompletedEventArgsVtbl) / sizeof(void*)];
  /* One flag covers both tables, as they are filled in the same step whichever phase comes first. */
  static int filled = 0;
  if (!filled) {
    standin_vtable(starting_table, sizeof starting_table);
    ((ICoreWebView2NavigationStartingEventArgsVtbl*)starting_table)->get_Uri = starting_get_Uri;
    ((ICoreWebView2NavigationStartingEventArgsVtbl*)starting_table)->put_Cancel = starting_put_Cancel;
    ((ICoreWebView2NavigationStartingEventArgsVtbl*)starting_table)->get_NavigationId = starting_get_NavigationId;
    standin_vtable(completed_table, sizeof completed_table);
    ((ICoreWebView2NavigationCompletedEventArgsVtbl*)completed_table)->get_IsSuccess = completed_get_IsSuccess;
    ((ICoreWebView2NavigationCompletedEventArgsVtbl*)completed_table)->get_WebErrorStatus = completed_get_WebErrorStatus;
    ((ICoreWebView2NavigationCompletedEventArgsVtbl*)completed_table)->get_NavigationId = completed_get_NavigationId;
    filled = 1;
  }
  if (phase == 0) {
    /* With no handler to object, the navigation counts as allowed. */
    if (starting == NULL) return 1;
    NavigationArgs* n = (NavigationArgs*)standin_new(sizeof(NavigationArgs), starting_table, starting_iids,
                                                     navigation_destroy);
    n->uri = _wcsdup(uri);
    n->id = id;
    ICoreWebView2NavigationStartingEventHandler_Invoke(starting, sender, (ICoreWebView2NavigationStartingEventArgs*)n);
    /* cancel is read before the release, which may free the object. */
    int allowed = !n->cancel;
    standin_release((IUnknown*)n);
    return allowed;
  }
  if (completed == NULL) return 1;
  NavigationArgs* n = (NavigationArgs*)standin_new(sizeof(NavigationArgs), completed_table, completed_iids,
                                                   navigation_destroy);
  n->uri = _wcsdup(uri);
  n->id = id;
  /* completed_get_IsSuccess and completed_get_WebErrorStatus both answer from this one value, so
     they cannot disagree. */
  n->failure = failure;
  ICoreWebView2NavigationCompletedEventHandler_Invoke(completed, sender, (ICoreWebView2NavigationCompletedEventArgs*)n);
  standin_release((IUnknown*)n);
  return 1;
}

/* ---- new windows ---- */

typedef struct NewWindowArgs {
  StandinObject base;
  wchar_t* uri;
  BOOL user_initiated;
  BOOL handled;
  /* Owned reference to the window the shell supplied, NULL if it supplied none. */
  ICoreWebView2* given;
} NewWindowArgs;

static const IID* const new_window_iids[] = {&IID_ICoreWebView2NewWindowRequestedEventArgs, NULL};

/* Releases the supplied window only for this event; the shell's own references to it are
   unaffected. */
static void new_window_destroy(StandinObject* object) {
  NewWindowArgs* a = (NewWindowArgs*)object;
  free(a->uri);
  if (a->given) ICoreWebView2_Release(a->given);
}

static HRESULT STDMETHODCALLTYPE new_window_get_Uri(ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* out) {
  *out = standin_co_text(((NewWindowArgs*)self)->uri);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE new_window_put_NewWindow(ICoreWebView2NewWindowRequestedEventArgs* self,
                                                          ICoreWebView2* window) {
  NewWindowArgs* a = (NewWindowArgs*)self;
  /* Referenced before the old one is released, so giving the same window twice keeps it alive. */
  if (window) ICoreWebView2_AddRef(window);
  if (a->given) ICoreWebView2_Release(a->given);
  a->given = window;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE new_window_put_Handled(ICoreWebView2NewWindowRequestedEventArgs* self, BOOL handled) {
  ((NewWindowArgs*)self)->handled = handled;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE new_window_get_Handled(ICoreWebView2NewWindowRequestedEventArgs* self, BOOL* out) {
  *out = ((NewWindowArgs*)self)->handled;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE new_window_get_IsUserInitiated(ICoreWebView2NewWindowRequestedEventArgs* self,
                                                                BOOL* out) {
  *out = ((NewWindowArgs*)self)->user_initiated;
  return S_OK;
}

/* Raises the event on the page and logs the shell's decision. The decision is read as soon as the
   handler returns, since these arguments offer no deferral of their own. */
void standin_raise_new_window(StandinPage* page, const char* url, int user_initiated) {
  static void* table[sizeof(ICoreWebView2NewWindowRequestedEventArgsVtbl) / sizeof(void*)];
  static int filled = 0;
  if (!filled) {
    standin_vtable(table, sizeof table);
    ICoreWebView2NewWindowRequestedEventArgsVtbl* v = (ICoreWebView2NewWindowRequestedEventArgsVtbl*)table;
    v->get_Uri = new_window_get_Uri;
    v->put_NewWindow = new_window_put_NewWindow;
    v->put_Handled = new_window_put_Handled;
    v->get_Handled = new_window_get_Handled;
    v->get_IsUserInitiated = new_window_get_IsUserInitiated;
    filled = 1;
  }
  char key[32];
  /* The counter is raised first, so the first request on a page is logged as new_window.1. It also
     rises when no handler is registered. */
  snprintf(key, sizeof key, "new_window.%d", ++page->new_windows);
  /* Created even without a handler, because the log line below reads the decision from it. */
  NewWindowArgs* a = (NewWindowArgs*)standin_new(sizeof(NewWindowArgs), table, new_window_iids, new_window_destroy);
  a->uri = standin_wide(url);
  a->user_initiated = user_initiated ? TRUE : FALSE;
  if (page->NewWindowRequested) {
    ICoreWebView2NewWindowRequestedEventHandler_Invoke(page->NewWindowRequested, (ICoreWebView2*)page,
                                                       (ICoreWebView2NewWindowRequestedEventArgs*)a);
  }
  /* A supplied window takes precedence over the handled flag: with both set the entry is "window
     given". Handled alone gives "refused"; neither, as when no handler is registered, gives
     "popup". */
  standin_log_utf8(key, a->given ? "window given" : a->handled ? "refused" : "popup");
  standin_release((IUnknown*)a);
}
