/* The stand-in's environment, controller, web view and settings. */
#include "standin.h"

#include <stdio.h>
#include <stdlib.h>

#include "standin_page.h"

/* ---- settings: every put_ is recorded under its name ---- */

static const IID* const settings_iids[] = {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2,
                                           &IID_ICoreWebView2Settings3, &IID_ICoreWebView2Settings4,
                                           &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6,
                                           &IID_ICoreWebView2Settings7, &IID_ICoreWebView2Settings8,
                                           &IID_ICoreWebView2Settings9, NULL};

/* Folds every nonzero BOOL to "1", so a shell passing TRUE and one passing some other nonzero
   value leave the same record. */
static void log_flag(const char* name, BOOL value) { standin_log_utf8(name, value ? "1" : "0"); }

/* Makes one setter per flag from its bare name: RECORD_FLAG(IsScriptEnabled) gives
   put_IsScriptEnabled, which logs under "settings.IsScriptEnabled". The value goes to the log and
   nowhere else, so a setting changes nothing in how the page plays. */
#define RECORD_FLAG(name)                                                                           \
  static HRESULT STDMETHODCALLTYPE put_##name(ICoreWebView2Settings9* self, BOOL value) {           \
    (void)self;                                                                                     \
    log_flag("settings." #name, value);                                                             \
    return S_OK;                                                                                    \
  }
/* A flag added to this list also needs its assignment in make_settings; the macro only defines the
   function and does not put it in the table. */
RECORD_FLAG(IsScriptEnabled)
RECORD_FLAG(IsWebMessageEnabled)
RECORD_FLAG(AreDefaultScriptDialogsEnabled)
RECORD_FLAG(IsStatusBarEnabled)
RECORD_FLAG(AreDevToolsEnabled)
RECORD_FLAG(AreDefaultContextMenusEnabled)
RECORD_FLAG(AreHostObjectsAllowed)
RECORD_FLAG(IsZoomControlEnabled)
RECORD_FLAG(IsBuiltInErrorPageEnabled)
RECORD_FLAG(AreBrowserAcceleratorKeysEnabled)
RECORD_FLAG(IsPasswordAutosaveEnabled)
RECORD_FLAG(IsGeneralAutofillEnabled)
RECORD_FLAG(IsPinchZoomEnabled)
RECORD_FLAG(IsSwipeNavigationEnabled)
RECORD_FLAG(IsReputationCheckingRequired)
RECORD_FLAG(IsNonClientRegionSupportEnabled)

static HRESULT STDMETHODCALLTYPE put_UserAgent(ICoreWebView2Settings9* self, LPCWSTR value) {
  (void)self;
  standin_log("settings.UserAgent", value);
  return S_OK;
}

/* All settings objects share one static table, filled on the first call. The recording setters are
   written after standin_vtable has had the whole table, so that they are what remains in their
   slots. An object needs no state beyond StandinObject because the setters only log. */
static ICoreWebView2Settings9* make_settings(void) {
  static void* table[sizeof(ICoreWebView2Settings9Vtbl) / sizeof(void*)];
  static int filled = 0;
  if (!filled) {
    standin_vtable(table, sizeof table);
    ICoreWebView2Settings9Vtbl* v = (ICoreWebView2Settings9Vtbl*)table;
    v->put_IsScriptEnabled = put_IsScriptEnabled;
    v->put_IsWebMessageEnabled = put_IsWebMessageEnabled;
    v->put_AreDefaultScriptDialogsEnabled = put_AreDefaultScriptDialogsEnabled;
    v->put_IsStatusBarEnabled = put_IsStatusBarEnabled;
    v->put_AreDevToolsEnabled = put_AreDevToolsEnabled;
    v->put_AreDefaultContextMenusEnabled = put_AreDefaultContextMenusEnabled;
    v->put_AreHostObjectsAllowed = put_AreHostObjectsAllowed;
    v->put_IsZoomControlEnabled = put_IsZoomControlEnabled;
    v->put_IsBuiltInErrorPageEnabled = put_IsBuiltInErrorPageEnabled;
    v->put_UserAgent = put_UserAgent;
    v->put_AreBrowserAcceleratorKeysEnabled = put_AreBrowserAcceleratorKeysEnabled;
    v->put_IsPasswordAutosaveEnabled = put_IsPasswordAutosaveEnabled;
    v->put_IsGeneralAutofillEnabled = put_IsGeneralAutofillEnabled;
    v->put_IsPinchZoomEnabled = put_IsPinchZoomEnabled;
    v->put_IsSwipeNavigationEnabled = put_IsSwipeNavigationEnabled;
    v->put_IsReputationCheckingRequired = put_IsReputationCheckingRequired;
    v->put_IsNonClientRegionSupportEnabled = put_IsNonClientRegionSupportEnabled;
    filled = 1;
  }
  return (ICoreWebView2Settings9*)standin_new(sizeof(StandinObject), table, settings_iids, NULL);
}

/* ---- web view ---- */

/* ICoreWebView2_2 to _4 only add to the first's table; of them the stand-in plays downloads. */
static const IID* const webview_iids[] = {&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3,
                                          &IID_ICoreWebView2_4, NULL};

/* Each call makes a new settings object, and its reference passes to the caller. Two calls give
   two distinct objects, but their setters write under the same log names. */
static HRESULT STDMETHODCALLTYPE webview_get_Settings(ICoreWebView2* self, ICoreWebView2Settings** out) {
  (void)self;
  *out = (ICoreWebView2Settings*)make_settings();
  return S_OK;
}

/* The source is "about:blank" until a navigation is accepted. navigate_now replaces it only after
   NavigationStarting has let the navigation go on, so a handler asking during that event still
   gets the previous address. */
static HRESULT STDMETHODCALLTYPE webview_get_Source(ICoreWebView2* self, LPWSTR* out) {
  *out = standin_co_text(standin_page_of(self)->source);
  return S_OK;
}

/* Only records the request and queues it; the navigation's events come later, from navigate_later.
   The count logged here is the one at the moment of asking, while navigate_now looks at
   scripts_pending again when the document is created, and the two may differ if registrations
   complete in between. */
static HRESULT STDMETHODCALLTYPE webview_Navigate(ICoreWebView2* self, LPCWSTR uri) {
  char pending[16];
  snprintf(pending, sizeof pending, "%d", standin_page_of(self)->scripts_pending);
  standin_log_utf8("navigate.scripts_pending", pending);
  standin_log("navigate", uri);
  standin_page_navigate(standin_page_of(self), uri);
  return S_OK;
}

/* One queued answer to AddScript or ExecuteScript. It holds its own reference to the handler and,
   when page is set, to the page, so both outlive the wait in the queue; complete gives the
   references back and frees the struct. */
typedef struct Completion {
  IUnknown* handler;
  int script;  /* 1: AddScript (id), 0: ExecuteScript (result) */
  StandinPage* page;  /* AddScript: the page whose registration this completes */
  int turns;          /* turns of the message loop still to wait */
} Completion;

/* Runs once per turn and puts itself back in the queue until turns is used up. With turns at 3,
   the first three runs count down to 2, 1 and 0, and the fourth gives the answer; with turns at 0
   the first run answers. */
static void complete(void* arg) {
  Completion* c = (Completion*)arg;
  if (c->turns > 0) {
    /* The engine registers a script in its own process: the answer comes after other work of
     * the loop, a navigation asked for meanwhile included. */
    --c->turns;
    standin_later(complete, c);
    return;
  }
  /* The count goes down before the handler is called, so a shell that navigates from inside its
     handler is recorded without this script among the pending ones. */
  if (c->page) {
    --c->page->scripts_pending;
    standin_log_utf8("document_script_registered", "1");
    standin_release((IUnknown*)c->page);
  }
  /* The two handler interfaces take different results, so the flag picks the cast that fits. Every
     script gets the same id, and ExecuteScript's result is the JSON text "null" whatever was
     asked, as no script is really run. */
  if (c->script) {
    ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler_Invoke(
        (ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*)c->handler, S_OK, L"standin-script");
  } else {
    ICoreWebView2ExecuteScriptCompletedHandler_Invoke((ICoreWebView2ExecuteScriptCompletedHandler*)c->handler, S_OK,
                                                      L"null");
  }
  IUnknown_Release(c->handler);
  free(c);
}

/* Without a handler nothing is queued and scripts_pending stays as it was, so such a script is
   never counted as pending. The handler's reference is taken here because the caller may drop its
   own as soon as the call returns. */
static void complete_later(IUnknown* handler, int script, StandinPage* page) {
  if (handler == NULL) return;
  IUnknown_AddRef(handler);
  Completion* c = (Completion*)calloc(1, sizeof(Completion));
  c->handler = handler;
  c->script = script;
  /* Only a document script passes its page. The increment here is matched by the decrement in
     complete, and the page reference keeps that counter valid until then. */
  if (page) {
    standin_add_ref((IUnknown*)page);
    ++page->scripts_pending;
    c->page = page;
    c->turns = 3;
  }
  standin_later(complete, c);
}

/* Takes a shorter path than Navigate: show_string_later raises ContentLoading and
   NavigationCompleted but not NavigationStarting, so the shell cannot refuse it, and it does not
   start the scripted page. */
static HRESULT STDMETHODCALLTYPE webview_NavigateToString(ICoreWebView2* self, LPCWSTR html) {
  standin_page_show_string(standin_page_of(self), html);
  return S_OK;
}

/* The invoke key is read from the text at once, though the registration completes turns later. The
   key has to be there when load_script replaces "{key}" in the steps, which happens after the
   first navigation. */
static HRESULT STDMETHODCALLTYPE webview_AddScript(ICoreWebView2* self, LPCWSTR script,
                                                   ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  standin_log("document_script", script);
  standin_page_add_script(standin_page_of(self), script);
  complete_later((IUnknown*)handler, 1, standin_page_of(self));
  return S_OK;
}

/* Records the text and answers without a page, so the answer waits no extra turns and leaves
   scripts_pending alone. */
static HRESULT STDMETHODCALLTYPE webview_ExecuteScript(ICoreWebView2* self, LPCWSTR script,
                                                       ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  (void)self;
  standin_log("evaluate", script);
  complete_later((IUnknown*)handler, 0, NULL);
  return S_OK;
}

/* The resource context is ignored: a scripted request is matched by its address alone. The page
   keeps the first eight filters, and a request that matches none of them is recorded as "not
   intercepted". */
static HRESULT STDMETHODCALLTYPE webview_AddFilter(ICoreWebView2* self, const LPCWSTR uri,
                                                   const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  (void)context;
  standin_log("resource_filter", uri);
  standin_page_add_filter(standin_page_of(self), uri);
  return S_OK;
}

/* Defines webview_add_<event>, storing into the StandinPage member of the same name, so the event
   name and the member name must agree. A page has one handler per event: a second registration
   releases the first and takes its place. The token is 1 for each event, and the reference held
   here is given back in standin_page_destroy. */
#define KEEP_HANDLER(event, type)                                                                 \
  static HRESULT STDMETHODCALLTYPE webview_add_##event(ICoreWebView2* self, type* handler,         \
                                                       EventRegistrationToken* token) {            \
    StandinPage* page = standin_page_of(self);                                                    \
    if (page->event) IUnknown_Release((IUnknown*)page->event);                                     \
    IUnknown_AddRef((IUnknown*)handler);                                                           \
    page->event = handler;                                                                        \
    if (token) token->value = 1;                                                                  \
    return S_OK;                                                                                  \
  }
KEEP_HANDLER(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler)
KEEP_HANDLER(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler)
KEEP_HANDLER(NavigationStarting, ICoreWebView2NavigationStartingEventHandler)
KEEP_HANDLER(ContentLoading, ICoreWebView2ContentLoadingEventHandler)
KEEP_HANDLER(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler)
KEEP_HANDLER(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler)
KEEP_HANDLER(DownloadStarting, ICoreWebView2DownloadStartingEventHandler)

static ICoreWebView2* make_webview(HWND parent) {
  /* Sized for ICoreWebView2_4, the longest of the interfaces in webview_iids, so that one table
     serves whichever of them the shell asks for. */
  static void* table[sizeof(ICoreWebView2_4Vtbl) / sizeof(void*)];
  static int filled = 0;
  if (!filled) {
    standin_vtable(table, sizeof table);
    ((ICoreWebView2_4Vtbl*)table)->add_DownloadStarting =
        (HRESULT(STDMETHODCALLTYPE*)(ICoreWebView2_4*, ICoreWebView2DownloadStartingEventHandler*,
                                     EventRegistrationToken*))webview_add_DownloadStarting;
    /* The longer table begins with the slots of ICoreWebView2, so the remaining entries can be set
       through the base type. */
    ICoreWebView2Vtbl* v = (ICoreWebView2Vtbl*)table;
    v->get_Settings = webview_get_Settings;
    v->get_Source = webview_get_Source;
    v->Navigate = webview_Navigate;
    v->NavigateToString = webview_NavigateToString;
    v->AddScriptToExecuteOnDocumentCreated = webview_AddScript;
    v->ExecuteScript = webview_ExecuteScript;
    v->AddWebResourceRequestedFilter = webview_AddFilter;
    v->add_WebResourceRequested = webview_add_WebResourceRequested;
    v->add_WebMessageReceived = webview_add_WebMessageReceived;
    v->add_NavigationStarting = webview_add_NavigationStarting;
    v->add_ContentLoading = webview_add_ContentLoading;
    v->add_NavigationCompleted = webview_add_NavigationCompleted;
    v->add_NewWindowRequested = webview_add_NewWindowRequested;
    filled = 1;
  }
  StandinPage* page = (StandinPage*)standin_new(sizeof(StandinPage), table, webview_iids, standin_page_destroy);
  page->parent = parent;
  /* A heap copy rather than the literal, because each accepted navigation and standin_page_destroy
     free the source. */
  page->source = _wcsdup(L"about:blank");
  return (ICoreWebView2*)page;
}

/* ---- controller ---- */

typedef struct Controller {
  /* Must stay the first member: the same address is used as StandinObject, as Controller and as
     the ICoreWebView2Controller the shell holds. */
  StandinObject base;
  ICoreWebView2* webview;
  HWND parent;
  /* NULL once Close has run; MoveFocus, put_Bounds and controller_destroy test it before use. */
  HWND content;  /* the page's own window, child of parent, as the engine's */
  RECT bounds;
} Controller;

static const IID* const controller_iids[] = {&IID_ICoreWebView2Controller, NULL};

/* The page's window: it records when it gets and loses the keyboard focus and every key pressed
 * while it has it, which is what the page would see. */
static LRESULT CALLBACK content_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  char key[16];
  switch (message) {
    case WM_SETFOCUS:
      standin_log_utf8("focus.page", "1");
      return 0;
    case WM_KILLFOCUS:
      standin_log_utf8("focus.page", "0");
      return 0;
    /* The virtual key code is logged in decimal, Tab as "9" for example. A key held down is
       recorded again for each repeat, while keys pressed with Alt arrive as WM_SYSKEYDOWN and go
       to the default handling unrecorded. */
    case WM_KEYDOWN:
      snprintf(key, sizeof key, "%u", (unsigned)wparam);
      standin_log_utf8("page.key", key);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wparam, lparam);
  }
}

/* The window class is registered once per process, since a second registration under the same name
   would fail. The window starts with no size and gets its place from put_Bounds. */
static HWND make_content(HWND parent) {
  static ATOM registered = 0;
  if (!registered) {
    WNDCLASSW wc = {0};
    wc.lpfnWndProc = content_proc;
    wc.hInstance = GetModuleHandleW(NULL);
    wc.lpszClassName = L"VelquorStandinPage";
    registered = RegisterClassW(&wc);
  }
  return CreateWindowExW(0, L"VelquorStandinPage", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, NULL,
                         GetModuleHandleW(NULL), NULL);
}

/* Gives up the controller's own reference to the web view; a shell that took one through
   get_CoreWebView2 still keeps the page alive. The IsWindow test is for a parent destroyed
   earlier, which takes its child windows with it. */
static void controller_destroy(StandinObject* object) {
  Controller* c = (Controller*)object;
  if (c->webview) ICoreWebView2_Release(c->webview);
  if (c->content && IsWindow(c->content)) DestroyWindow(c->content);
}

/* The reason is logged before SetFocus because SetFocus calls content_proc before it returns:
   "focus.moved" thus precedes the "focus.page" it causes. After Close only the reason is recorded. */
static HRESULT STDMETHODCALLTYPE controller_MoveFocus(ICoreWebView2Controller* self,
                                                      COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  Controller* c = (Controller*)self;
  char text[16];
  snprintf(text, sizeof text, "%d", (int)reason);
  standin_log_utf8("focus.moved", text);
  if (c->content) SetFocus(c->content);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE controller_NotifyParentWindowPositionChanged(ICoreWebView2Controller* self) {
  /* Screen coordinates of the parent's outer corner, frame included: a window at 100, 50 is
     recorded as "100,50". Zeroed first, so a failed query gives "0,0". */
  RECT outer = {0};
  GetWindowRect(((Controller*)self)->parent, &outer);
  char text[48];
  snprintf(text, sizeof text, "%ld,%ld", outer.left, outer.top);
  standin_log_utf8("controller.position_changed", text);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE controller_get_CoreWebView2(ICoreWebView2Controller* self, ICoreWebView2** out) {
  Controller* c = (Controller*)self;
  /* The caller gets a reference of its own, to be released apart from the one the controller
     holds. */
  ICoreWebView2_AddRef(c->webview);
  *out = c->webview;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE controller_put_Bounds(ICoreWebView2Controller* self, RECT bounds) {
  Controller* c = (Controller*)self;
  c->bounds = bounds;
  /* A RECT holds edges but MoveWindow takes a size: left 10 and right 810 make a width of 800. The
     bounds are stored even with no window left, so get_Bounds answers with the last ones set. */
  if (c->content) MoveWindow(c->content, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, FALSE);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE controller_get_Bounds(ICoreWebView2Controller* self, RECT* out) {
  *out = ((Controller*)self)->bounds;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE controller_put_IsVisible(ICoreWebView2Controller* self, BOOL value) {
  (void)self;
  log_flag("controller.visible", value);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE controller_get_ParentWindow(ICoreWebView2Controller* self, HWND* out) {
  *out = ((Controller*)self)->parent;
  return S_OK;
}

/* As an engine whose browser process takes a while to let go: for VELQUOR_STANDIN_CLOSE_MS
 * milliseconds Close answers the messages other programs send to this thread's windows (what a
 * cross-process COM call's wait does), while the shell's window still exists. */
static void close_slowly(void) {
  wchar_t text[16] = {0};
  /* Zero means the variable is unset or empty; Close then goes on at once and "controller.closing"
     is not recorded. */
  if (GetEnvironmentVariableW(L"VELQUOR_STANDIN_CLOSE_MS", text, 16) == 0) return;
  standin_log_utf8("controller.closing", "1");
  const ULONGLONG until = GetTickCount64() + (ULONGLONG)_wtoi(text);
  MSG msg;
  /* The clock is read once per round for both the test and the subtraction, so until - now cannot
     wrap round to a huge wait. With 500 milliseconds and a message arriving after 200, the next
     wait is for the 300 left. */
  for (ULONGLONG now = GetTickCount64(); now < until; now = GetTickCount64()) {
    MsgWaitForMultipleObjects(0, NULL, FALSE, (DWORD)(until - now), QS_SENDMESSAGE);
    /* PeekMessageW delivers the waiting sent messages to their window procedures during the call.
       The flags leave posted messages in the queue for the shell's own loop. */
    PeekMessageW(&msg, NULL, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

static HRESULT STDMETHODCALLTYPE controller_Close(ICoreWebView2Controller* self) {
  Controller* c = (Controller*)self;
  /* Comes before the page's window is destroyed, so messages answered during the wait find that
     window still there. */
  close_slowly();
  if (c->content && IsWindow(c->content)) DestroyWindow(c->content);
  c->content = NULL;
  standin_log_utf8("controller.closed", "1");
  return S_OK;
}

/* Carries one reference to the handler and the controller's creation reference from
   standin_create_controller to answer_controller, which releases both. */
typedef struct ControllerReady {
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler;
  ICoreWebView2Controller* controller;
} ControllerReady;

static void answer_controller(void* arg) {
  ControllerReady* ready = (ControllerReady*)arg;
  /* A handler that wants to keep the controller must take its own reference during this call, as
     the one made at creation is given up right after it. */
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler_Invoke(ready->handler, S_OK, ready->controller);
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler_Release(ready->handler);
  ICoreWebView2Controller_Release(ready->controller);
  free(ready);
}

/* Builds the controller, its window and its web view at once but returns before the handler has
   heard of them; the shell gets the controller only when answer_controller runs from the queue. */
HRESULT standin_create_controller(HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  static void* table[sizeof(ICoreWebView2ControllerVtbl) / sizeof(void*)];
  static int filled = 0;
  if (!filled) {
    standin_vtable(table, sizeof table);
    ICoreWebView2ControllerVtbl* v = (ICoreWebView2ControllerVtbl*)table;
    v->get_CoreWebView2 = controller_get_CoreWebView2;
    v->put_Bounds = controller_put_Bounds;
    v->get_Bounds = controller_get_Bounds;
    v->put_IsVisible = controller_put_IsVisible;
    v->get_ParentWindow = controller_get_ParentWindow;
    v->Close = controller_Close;
    v->MoveFocus = controller_MoveFocus;
    v->NotifyParentWindowPositionChanged = controller_NotifyParentWindowPositionChanged;
    filled = 1;
  }
  Controller* c = (Controller*)standin_new(sizeof(Controller), table, controller_iids, controller_destroy);
  c->parent = parent;
  c->content = make_content(parent);
  c->webview = make_webview(parent);
  ControllerReady* ready = (ControllerReady*)malloc(sizeof(ControllerReady));
  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler_AddRef(handler);
  ready->handler = handler;
  /* No AddRef here: the creation reference itself moves into ready. */
  ready->controller = (ICoreWebView2Controller*)c;
  /* As when the session ends while the engine starts: a quit message before the controller. */
  if (GetEnvironmentVariableW(L"VELQUOR_STANDIN_QUIT_DURING_CREATION", NULL, 0) > 0) PostQuitMessage(0);
  standin_later(answer_controller, ready);
  return S_OK;
}
