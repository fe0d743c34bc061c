/* A download as WebView2 plays it: the starting event's arguments with a deferral, the operation
 * whose state changes once the file is written. */
#include "standin_download.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Plays a download against the shell's DownloadStarting handler. raise_download builds the event
   arguments and their operation, calls the handler at once and leaves the outcome to finish, which
   is queued either straight away or when the shell completes its deferral. finish acts on the path
   and cancel flag as they stand when it runs, then sets the operation's state and tells the
   state-change handler. References travel with the queued calls: whichever function runs last on
   an object's behalf releases it. */
typedef struct Operation {
  StandinObject base;
  COREWEBVIEW2_DOWNLOAD_STATE state;
  /* Owned reference, NULL until the shell registers a handler. There is one slot only. */
  ICoreWebView2StateChangedEventHandler* changed;
} Operation;

typedef struct DownloadArgs {
  /* The interface pointers given to the shell are this struct's own address, cast both ways, so
     base must come first. */
  StandinObject base;
  /* Starts as the engine's proposed path and is replaced when the shell sets its own; freed with
     the arguments. */
  wchar_t* result_path;
  BOOL cancel;
  BOOL handled;
  /* Set by args_GetDeferral; tells raise_download that the deferral, not itself, will queue
     finish. */
  int deferred;
  int keeps_running;  /* the content is written, but the download does not end by itself */
  char* content;
  Operation* operation;
} DownloadArgs;

typedef struct Deferral {
  StandinObject base;
  /* Owned reference; NULL once Complete has passed it on to finish. */
  DownloadArgs* args;
} Deferral;

static const IID* const operation_iids[] = {&IID_ICoreWebView2DownloadOperation, NULL};
static const IID* const args_iids[] = {&IID_ICoreWebView2DownloadStartingEventArgs, NULL};
static const IID* const deferral_iids[] = {&IID_ICoreWebView2Deferral, NULL};

static void operation_destroy(StandinObject* object) {
  Operation* operation = (Operation*)object;
  if (operation->changed) IUnknown_Release((IUnknown*)operation->changed);
}

/* A new registration takes the place of the earlier one, which is released. The token is the
   constant 1, as there is just one handler to name. */
static HRESULT STDMETHODCALLTYPE operation_add_StateChanged(ICoreWebView2DownloadOperation* self,
                                                            ICoreWebView2StateChangedEventHandler* handler,
                                                            EventRegistrationToken* token) {
  Operation* operation = (Operation*)self;
  if (operation->changed) IUnknown_Release((IUnknown*)operation->changed);
  IUnknown_AddRef((IUnknown*)handler);
  operation->changed = handler;
  if (token) token->value = 1;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE operation_get_State(ICoreWebView2DownloadOperation* self,
                                                     COREWEBVIEW2_DOWNLOAD_STATE* out) {
  *out = ((Operation*)self)->state;
  return S_OK;
}

/* Runs from standin_later after operation_Cancel. The handler is looked up now, not when Cancel
   was called, so one registered in between is still told. */
static void notify(void* arg) {
  Operation* operation = (Operation*)arg;
  if (operation->changed) {
    ICoreWebView2StateChangedEventHandler_Invoke(operation->changed, (ICoreWebView2DownloadOperation*)operation, NULL);
  }
  standin_release((IUnknown*)operation);
}

/* As the engine: the state changes now, the handler hears of it later. */
static HRESULT STDMETHODCALLTYPE operation_Cancel(ICoreWebView2DownloadOperation* self) {
  Operation* operation = (Operation*)self;
  /* A finished or already interrupted download is left alone, so a second Cancel neither logs nor
     notifies again. */
  if (operation->state != COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS) return S_OK;
  standin_log_utf8("download.cancelled_by_shell", "1");
  operation->state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
  /* This reference keeps the operation alive until notify has run, even if the shell lets go of it
     first; notify releases it. */
  standin_add_ref((IUnknown*)operation);
  standin_later(notify, operation);
  return S_OK;
}

/* Drops the reference that raise_download got when it created the operation. The shell may hold
   its own, so the operation can outlive these arguments. */
static void args_destroy(StandinObject* object) {
  DownloadArgs* args = (DownloadArgs*)object;
  free(args->result_path);
  free(args->content);
  IUnknown_Release((IUnknown*)args->operation);
}

static HRESULT STDMETHODCALLTYPE args_get_DownloadOperation(ICoreWebView2DownloadStartingEventArgs* self,
                                                            ICoreWebView2DownloadOperation** out) {
  DownloadArgs* args = (DownloadArgs*)self;
  IUnknown_AddRef((IUnknown*)args->operation);
  *out = (ICoreWebView2DownloadOperation*)args->operation;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE args_put_Cancel(ICoreWebView2DownloadStartingEventArgs* self, BOOL value) {
  ((DownloadArgs*)self)->cancel = value;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE args_get_ResultFilePath(ICoreWebView2DownloadStartingEventArgs* self, LPWSTR* out) {
  *out = standin_co_text(((DownloadArgs*)self)->result_path);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE args_put_ResultFilePath(ICoreWebView2DownloadStartingEventArgs* self, LPCWSTR path) {
  DownloadArgs* args = (DownloadArgs*)self;
  free(args->result_path);
  args->result_path = _wcsdup(path);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE args_put_Handled(ICoreWebView2DownloadStartingEventArgs* self, BOOL value) {
  ((DownloadArgs*)self)->handled = value;
  return S_OK;
}

/* What the engine does once the shell has decided. */
static void finish(void* arg) {
  DownloadArgs* args = (DownloadArgs*)arg;
  Operation* operation = args->operation;
  /* Tested here and not when the handler returns, so a shell that holds a deferral can still
     cancel up to the moment this runs. */
  if (args->cancel) {
    standin_log("download.cancelled", args->result_path);
    operation->state = COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
  } else {
    /* Binary mode writes the content byte for byte, without turning line feeds into CR LF. An
       existing file at that path is emptied first. */
    FILE* file = _wfopen(args->result_path, L"wb");
    if (file) {
      fwrite(args->content, 1, strlen(args->content), file);
      fclose(file);
    }
    /* A running download keeps the state IN_PROGRESS and its handler hears nothing yet, which is
       what lets operation_Cancel act on it later. The arguments are still released, so from here
       the operation lives on the references the shell holds. */
    if (file && args->keeps_running) {
      standin_log("download.running", args->result_path);
      standin_release((IUnknown*)args);
      return;
    }
    /* A path that cannot be opened counts as an interruption: it is logged as download.unwritable
       and the state handler is called all the same. */
    standin_log(file ? "download.written" : "download.unwritable", args->result_path);
    operation->state = file ? COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED : COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED;
  }
  /* The state is set before this call because the handler is passed the operation and may ask it
     for get_State. */
  if (operation->changed) {
    ICoreWebView2StateChangedEventHandler_Invoke(operation->changed, (ICoreWebView2DownloadOperation*)operation, NULL);
  }
  standin_release((IUnknown*)args);
}

/* args is still set only if Complete was never called. Then the reference is dropped here, finish
   is not queued and nothing is written. */
static void deferral_destroy(StandinObject* object) {
  Deferral* deferral = (Deferral*)object;
  if (deferral->args) standin_release((IUnknown*)deferral->args);
}

static HRESULT STDMETHODCALLTYPE deferral_Complete(ICoreWebView2Deferral* self) {
  Deferral* deferral = (Deferral*)self;
  if (deferral->args) {
    standin_later(finish, deferral->args);  /* the reference goes with it */
    /* Clearing the pointer makes a second Complete do nothing and keeps deferral_destroy from
       releasing the reference that finish now owns. */
    deferral->args = NULL;
  }
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE args_GetDeferral(ICoreWebView2DownloadStartingEventArgs* self,
                                                  ICoreWebView2Deferral** out) {
  static void* table[sizeof(ICoreWebView2DeferralVtbl) / sizeof(void*)];
  static int filled = 0;
  if (!filled) {
    standin_vtable(table, sizeof table);
    ((ICoreWebView2DeferralVtbl*)table)->Complete = deferral_Complete;
    filled = 1;
  }
  DownloadArgs* args = (DownloadArgs*)self;
  Deferral* deferral = (Deferral*)standin_new(sizeof(Deferral), table, deferral_iids, deferral_destroy);
  /* raise_download gives up its own reference after the handler returns, so the deferral needs one
     to keep the arguments until completion. */
  standin_add_ref((IUnknown*)args);
  deferral->args = args;
  args->deferred = 1;
  *out = (ICoreWebView2Deferral*)deferral;
  return S_OK;
}

/* Declared ahead because the two public functions below differ only in the last argument they pass
   to it. */
static void raise_download(ICoreWebView2* sender, ICoreWebView2DownloadStartingEventHandler* handler,
                           const char* proposed_path, const char* content, int keeps_running);

void standin_raise_download(ICoreWebView2* sender, ICoreWebView2DownloadStartingEventHandler* handler,
                            const char* proposed_path, const char* content) {
  raise_download(sender, handler, proposed_path, content, 0);
}

void standin_raise_running_download(ICoreWebView2* sender, ICoreWebView2DownloadStartingEventHandler* handler,
                                    const char* proposed_path, const char* content) {
  raise_download(sender, handler, proposed_path, content, 1);
}

static void raise_download(ICoreWebView2* sender, ICoreWebView2DownloadStartingEventHandler* handler,
                           const char* proposed_path, const char* content, int keeps_running) {
  static void* operation_table[sizeof(ICoreWebView2DownloadOperationVtbl) / sizeof(void*)];
  static void* args_table[sizeof(ICoreWebView2DownloadStartingEventArgsVtbl) / sizeof(void*)];
  static int filled = 0;
  /* The tables are static and shared by all downloads, so they are filled once. The entries set
     here go in after standin_vtable, which is given the whole table. */
  if (!filled) {
    standin_vtable(operation_table, sizeof operation_table);
    ((ICoreWebView2DownloadOperationVtbl*)operation_table)->add_StateChanged = operation_add_StateChanged;
    ((ICoreWebView2DownloadOperationVtbl*)operation_table)->get_State = operation_get_State;
    ((ICoreWebView2DownloadOperationVtbl*)operation_table)->Cancel = operation_Cancel;
    standin_vtable(args_table, sizeof args_table);
    ICoreWebView2DownloadStartingEventArgsVtbl* v = (ICoreWebView2DownloadStartingEventArgsVtbl*)args_table;
    v->get_DownloadOperation = args_get_DownloadOperation;
    v->put_Cancel = args_put_Cancel;
    v->get_ResultFilePath = args_get_ResultFilePath;
    v->put_ResultFilePath = args_put_ResultFilePath;
    v->put_Handled = args_put_Handled;
    v->GetDeferral = args_GetDeferral;
    filled = 1;
  }
  /* Leaving before any object is created means there is nothing to release on this path. */
  if (handler == NULL) {
    standin_log_utf8("download.unhandled", proposed_path);
    return;
  }
  DownloadArgs* args = (DownloadArgs*)standin_new(sizeof(DownloadArgs), args_table, args_iids, args_destroy);
  args->result_path = standin_wide(proposed_path);
  args->content = _strdup(content);
  args->keeps_running = keeps_running;
  args->operation = (Operation*)standin_new(sizeof(Operation), operation_table, operation_iids, operation_destroy);
  args->operation->state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
  /* The handler runs inside this call, so its choices and any deferral are known when it returns. */
  ICoreWebView2DownloadStartingEventHandler_Invoke(handler, sender, (ICoreWebView2DownloadStartingEventArgs*)args);
  /* Logged right after the handler returns; a put_Handled made later, under a deferral, does not
     show in this entry. */
  standin_log_utf8("download.handled", args->handled ? "1" : "0");
  if (args->deferred) {
    standin_release((IUnknown*)args);  /* the deferral holds it until completed */
  } else {
    /* No release here: the reference from standin_new goes to finish, which drops it. */
    standin_later(finish, args);
  }
}
