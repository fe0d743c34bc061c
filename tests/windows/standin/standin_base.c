/* The stand-in's plumbing: COM objects, the log, the deferred-call queue and the entry point the
 * shell looks up in the runtime's engine DLL. */
#include "standin.h"

#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Fills the slots nobody has written, so that calling such a method gives an error code and not a
   jump through a null pointer. */
static HRESULT STDMETHODCALLTYPE not_implemented(void) { return E_NOTIMPL; }

/* bytes is the size of the whole table: 40 bytes with 8-byte pointers make 5 slots, of which 3 and
   4 stay "not implemented". Every slot is overwritten, so a type must put in its own methods after
   this call. */
void standin_vtable(void** table, size_t bytes) {
  size_t count = bytes / sizeof(void*);
  for (size_t i = 0; i < count; ++i) table[i] = (void*)not_implemented;
  table[0] = (void*)standin_query;
  table[1] = (void*)standin_add_ref;
  table[2] = (void*)standin_release;
}

/* size is that of the full object, which must begin with the StandinObject fields; whatever
   follows them starts as zero. The one reference belongs to the caller, who gives it back with
   standin_release. */
void* standin_new(size_t size, const void* vtbl, const IID* const* iids, void (*destroy)(StandinObject*)) {
  StandinObject* object = (StandinObject*)calloc(1, size);
  object->vtbl = vtbl;
  object->refs = 1;
  object->iids = iids;
  object->destroy = destroy;
  return object;
}

HRESULT STDMETHODCALLTYPE standin_query(IUnknown* self, REFIID riid, void** out) {
  StandinObject* object = (StandinObject*)self;
  if (out == NULL) return E_POINTER;
  int known = IsEqualIID(riid, &IID_IUnknown);
  /* The list ends with a null pointer and need not name IUnknown, which is checked above. */
  for (const IID* const* iid = object->iids; !known && *iid; ++iid) known = IsEqualIID(riid, *iid);
  if (!known) {
    *out = NULL;
    return E_NOINTERFACE;
  }
  /* The caller receives a reference of its own. The same pointer serves every listed interface, so
     they must all fit the object's one vtable. */
  standin_add_ref(self);
  *out = self;
  return S_OK;
}

ULONG STDMETHODCALLTYPE standin_add_ref(IUnknown* self) { return (ULONG)InterlockedIncrement(&((StandinObject*)self)->refs); }

ULONG STDMETHODCALLTYPE standin_release(IUnknown* self) {
  StandinObject* object = (StandinObject*)self;
  /* The count is kept in a local because the object may be gone by the time it is returned. */
  LONG left = InterlockedDecrement(&object->refs);
  if (left == 0) {
    /* destroy lets go of what the object holds and must leave the object itself alone, since it is
       freed right after. */
    if (object->destroy) object->destroy(object);
    free(object);
  }
  return (ULONG)left;
}

/* The first call measures and the second converts. A length of -1 takes the terminator along, so
   "ab" measures 3. NULL is treated as empty text. */
char* standin_utf8(const wchar_t* text) {
  if (text == NULL) text = L"";
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, NULL, 0, NULL, NULL);
  char* out = (char*)malloc((size_t)length + 1);
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out, length, NULL, NULL);
  return out;
}

/* The length is counted in wchar_t units, so the allocation multiplies by their size. Unlike
   standin_utf8, this needs a text that is not NULL. */
wchar_t* standin_wide(const char* text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, NULL, 0);
  wchar_t* out = (wchar_t*)malloc(((size_t)length + 1) * sizeof(wchar_t));
  MultiByteToWideChar(CP_UTF8, 0, text, -1, out, length);
  return out;
}

/* Out-parameters of COM calls are freed by the receiver with CoTaskMemFree, so memory from malloc
   would not do here. */
wchar_t* standin_co_text(const wchar_t* text) {
  size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  wchar_t* out = (wchar_t*)CoTaskMemAlloc(bytes);
  if (out) memcpy(out, text, bytes);
  return out;
}

void standin_log_utf8(const char* key, const char* value) {
  char path[MAX_PATH * 3];
  DWORD length = GetEnvironmentVariableA("VELQUOR_STANDIN_LOG", path, sizeof path);
  /* With too small a buffer the call returns the size it needs, hence the second test. With no
     usable path the line is dropped and the caller goes on. */
  if (length == 0 || length >= sizeof path) return;
  /* The file is opened and closed for each line, so a test can follow the log while the program is
     still running. */
  FILE* log = fopen(path, "ab");
  if (log == NULL) return;
  fprintf(log, "%s\t", key);
  for (const char* c = value; *c; ++c) {
    /* The backslash is escaped too, so that a real one followed by n cannot be taken for a line
       break: C:\new is written as C:\\new. Tabs are escaped because one separates key from value. */
    if (*c == '\\') fputs("\\\\", log);
    else if (*c == '\n') fputs("\\n", log);
    else if (*c == '\r') fputs("\\r", log);
    else if (*c == '\t') fputs("\\t", log);
    else fputc(*c, log);
  }
  fputc('\n', log);
  fclose(log);
}

void standin_log(const char* key, const wchar_t* value) {
  char* text = standin_utf8(value);
  standin_log_utf8(key, text);
  free(text);
}

/* Deferred calls: a message-only window of the loop thread runs them in order. */
typedef struct Later {
  void (*fn)(void*);
  void* arg;
} Later;

static LRESULT CALLBACK later_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_APP + 7) {
    /* The record was allocated by standin_later and is freed here after the call; arg is left to
       fn. If fn defers something more, that is posted as a new message and does not run inside
       this one. */
    Later* later = (Later*)lparam;
    later->fn(later->arg);
    free(later);
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

void standin_later(void (*fn)(void*), void* arg) {
  /* The window belongs to the thread that makes the first call, and everything deferred runs
     there. That thread must therefore run a message loop. */
  static HWND window = NULL;
  if (window == NULL) {
    WNDCLASSW wc = {0};
    wc.lpfnWndProc = later_proc;
    wc.hInstance = GetModuleHandleW(NULL);
    wc.lpszClassName = L"VelquorStandinLater";
    RegisterClassW(&wc);
    window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, wc.hInstance, NULL);
  }
  Later* later = (Later*)malloc(sizeof(Later));
  later->fn = fn;
  later->arg = arg;
  /* Returns before fn has run; posted messages keep their order, so calls deferred first run
     first. */
  PostMessageW(window, WM_APP + 7, 0, (LPARAM)later);
}

typedef struct EnvironmentReady {
  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler;
  HRESULT result;
} EnvironmentReady;

/* Runs from the message loop and ends what the entry point began. On failure the handler gets the
   error and a null environment. The references held here are dropped after Invoke, so a handler
   that wants to keep the environment must add its own. */
static void answer_environment(void* arg) {
  EnvironmentReady* ready = (EnvironmentReady*)arg;
  ICoreWebView2Environment* environment = SUCCEEDED(ready->result) ? standin_environment() : NULL;
  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_Invoke(ready->handler, ready->result, environment);
  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_Release(ready->handler);
  if (environment) ICoreWebView2Environment_Release(environment);
  free(ready);
}

/* VELQUOR_STANDIN_ENVIRONMENT_FAILURES="<count> <hresult>": the first count creations fail with
 * hresult, as a runtime being updated or one that cannot start answers. */
static HRESULT planned_result(int attempt) {
  /* Attempts are numbered from 1: with "2 80004005", attempts 1 and 2 get that error and attempt 3
     succeeds. If the variable is unset, too long or lacks one of its two parts, every attempt
     succeeds. */
  char plan[64];
  DWORD length = GetEnvironmentVariableA("VELQUOR_STANDIN_ENVIRONMENT_FAILURES", plan, sizeof plan);
  if (length == 0 || length >= sizeof plan) return S_OK;
  int count = 0;
  unsigned long result = 0;
  if (sscanf(plan, "%d %lx", &count, &result) != 2) return S_OK;
  return attempt <= count ? (HRESULT)result : S_OK;
}

/* Marks this DLL as the stand-in, so that a test meant for the real engine can tell. */
__declspec(dllexport) int velquor_standin(void) { return 1; }

/* The entry point of the runtime's engine DLL that the shell calls in place of the SDK's loader. */
__declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_kind, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  /* The request is logged before anything can be refused, so even a call without a handler leaves
     its settings in the log. */
  char number[16];
  snprintf(number, sizeof number, "%d", runtime_kind);
  standin_log_utf8("environment.runtime_kind", number);
  standin_log_utf8("environment.check_running_instance", check_running_instance ? "1" : "0");
  standin_log("environment.user_data_folder", user_data_folder);
  if (options) {
    LPWSTR text = NULL;
    /* The getter hands over a string that is ours to free. A NULL one is logged as an empty value. */
    if (SUCCEEDED(ICoreWebView2EnvironmentOptions_get_AdditionalBrowserArguments(options, &text))) {
      standin_log("environment.browser_arguments", text);
      CoTaskMemFree(text);
    }
    text = NULL;
    if (SUCCEEDED(ICoreWebView2EnvironmentOptions_get_TargetCompatibleBrowserVersion(options, &text))) {
      standin_log("environment.target_version", text);
      CoTaskMemFree(text);
    }
  }
  if (handler == NULL) return E_INVALIDARG;
  /* Counts over the life of the process, so a shell that tries again moves on through the planned
     failures. A call refused for its missing handler is not counted. */
  static int attempts = 0;
  snprintf(number, sizeof number, "%d", ++attempts);
  standin_log_utf8("environment.attempt", number);
  /* The caller may release the handler as soon as this function returns; this reference keeps it
     alive until answer_environment has called it. */
  ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler_AddRef(handler);
  EnvironmentReady* ready = (EnvironmentReady*)malloc(sizeof(EnvironmentReady));
  ready->handler = handler;
  /* The result is fixed now, from this call's number, as attempts may have grown by the time the
     answer is delivered. */
  ready->result = planned_result(attempts);
  standin_later(answer_environment, ready);
  /* Means only that the request was accepted; a planned failure reaches the shell through the
     handler. */
  return S_OK;
}
