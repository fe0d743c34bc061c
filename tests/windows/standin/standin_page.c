/* The stand-in's web view state and the scripted page it plays. The script (UTF-8, one step a
 * line, fields separated by tabs, "{key}" replaced by the run's invoke key taken from the
 * transport script the shell installed; a body or text field may instead name a file, see
 * standin_body.h):
 *   request <id> <method> <url> <Name: value|Name: value> <body>
 *   message <source address> <text>
 *   frame_message <source address> <text>   (posted by a sub-frame: goes to the frame's handlers)
 *   navigate <url>
 *   open <url> <user|script>   (window.open, asked for by a user gesture or by the page alone)
 *   fail <url> <status>        (a navigation that fails with that COREWEBVIEW2_WEB_ERROR_STATUS,
 *                               the engine's error page showing)
 *   fail_shown <url> <status>  (one that fails so after its document had begun to show)
 *   download <path> <content>  (a download the engine would save at path, of that content)
 *   download_running <path> <content>  (one still under way once that content is written)
 *   await <file>               (goes on once the file exists: the test has looked at the window)
 *   close                      (asks the window to close once every request is answered) */
#include "standin_page.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "standin_body.h"
#include "standin_download.h"
#include "standin_events.h"

StandinPage* standin_page_of(ICoreWebView2* webview) { return (StandinPage*)webview; }

void standin_page_destroy(StandinObject* object) {
  StandinPage* page = (StandinPage*)object;
  free(page->source);
  for (int i = 0; i < page->filter_count; ++i) free(page->filters[i]);
  if (page->WebResourceRequested) IUnknown_Release((IUnknown*)page->WebResourceRequested);
  if (page->WebMessageReceived) IUnknown_Release((IUnknown*)page->WebMessageReceived);
  if (page->NavigationStarting) IUnknown_Release((IUnknown*)page->NavigationStarting);
  if (page->ContentLoading) IUnknown_Release((IUnknown*)page->ContentLoading);
  if (page->NavigationCompleted) IUnknown_Release((IUnknown*)page->NavigationCompleted);
  if (page->NewWindowRequested) IUnknown_Release((IUnknown*)page->NewWindowRequested);
  if (page->DownloadStarting) IUnknown_Release((IUnknown*)page->DownloadStarting);
}

void standin_page_add_filter(StandinPage* page, const wchar_t* filter) {
  if (page->filter_count < 8) page->filters[page->filter_count++] = _wcsdup(filter);
}

/* The invoke key is the JSON string after "__SHELL_INVOKE_KEY__ = " in the transport script. */
void standin_page_add_script(StandinPage* page, const wchar_t* script) {
  char* text = standin_utf8(script);
  const char* marker = "__SHELL_INVOKE_KEY__ = \"";
  char* at = strstr(text, marker);
  if (at != NULL && page->invoke_key[0] == '\0') {
    at += strlen(marker);
    size_t length = 0;
    while (at[length] && at[length] != '"' && length + 1 < sizeof page->invoke_key) ++length;
    memcpy(page->invoke_key, at, length);
    page->invoke_key[length] = '\0';
  }
  free(text);
}

/* Whether uri matches one of the filters ("prefix*"). */
static int filtered(StandinPage* page, const char* uri) {
  int match = 0;
  for (int i = 0; i < page->filter_count && !match; ++i) {
    char* filter = standin_utf8(page->filters[i]);
    size_t length = strlen(filter);
    if (length && filter[length - 1] == '*') --length;
    match = strncmp(uri, filter, length) == 0;
    free(filter);
  }
  return match;
}

/* text with every "{key}" replaced by the invoke key. */
static char* with_key(const StandinPage* page, const char* text) {
  size_t size = strlen(text) + 1;
  for (const char* at = strstr(text, "{key}"); at; at = strstr(at + 5, "{key}")) size += strlen(page->invoke_key);
  char* out = (char*)malloc(size);
  char* end = out;
  for (const char* c = text; *c;) {
    if (strncmp(c, "{key}", 5) == 0) {
      strcpy(end, page->invoke_key);
      end += strlen(page->invoke_key);
      c += 5;
    } else {
      *end++ = *c++;
    }
  }
  *end = '\0';
  return out;
}

typedef struct Script {
  StandinPage* page;
  char** lines;
  int count;
  int next;
} Script;

static Script* load_script(StandinPage* page) {
  char path[MAX_PATH * 3];
  DWORD length = GetEnvironmentVariableA("VELQUOR_STANDIN_SCRIPT", path, sizeof path);
  if (length == 0 || length >= sizeof path) return NULL;
  FILE* file = fopen(path, "rb");
  if (file == NULL) return NULL;
  Script* script = (Script*)calloc(1, sizeof(Script));
  script->page = page;
  size_t room = 65536, used = 0;
  char* line = (char*)malloc(room);
  for (int c = fgetc(file);; c = fgetc(file)) {
    if (c != EOF && c != '\n') {
      if (used + 1 >= room) line = (char*)realloc(line, room *= 2);
      line[used++] = (char)c;
      continue;
    }
    while (used && line[used - 1] == '\r') --used;
    line[used] = '\0';
    if (line[0] != '\0' && line[0] != '#') {
      script->lines = (char**)realloc(script->lines, sizeof(char*) * (size_t)(script->count + 1));
      script->lines[script->count++] = with_key(page, line);
    }
    used = 0;
    if (c == EOF) break;
  }
  free(line);
  fclose(file);
  return script;
}

/* Splits line at tabs into at most max fields (the last keeps the rest). */
static int fields(char* line, char** out, int max) {
  int count = 0;
  out[count++] = line;
  for (char* c = line; *c && count < max; ++c) {
    if (*c == '\t') {
      *c = '\0';
      out[count++] = c + 1;
    }
  }
  return count;
}

static void navigate_now(StandinPage* page, const wchar_t* uri);

static void play(void* arg) {
  Script* script = (Script*)arg;
  StandinPage* page = script->page;
  if (script->next >= script->count) return;
  char* line = _strdup(script->lines[script->next]);
  char* f[6] = {0};
  int n = fields(line, f, 6);
  int advance = 1;
  if (strcmp(f[0], "request") == 0 && n == 6) {
    if (!filtered(page, f[3])) {
      char key[64];
      snprintf(key, sizeof key, "response.%s", f[1]);
      standin_log_utf8(key, "not intercepted");
    } else if (page->WebResourceRequested) {
      standin_raise_request((ICoreWebView2*)page, page->WebResourceRequested, f[1], f[2], f[3], f[4], f[5],
                            &page->pending);
    }
  } else if (strcmp(f[0], "message") == 0 && n == 3) {
    char* raw = standin_field_text(f[2]);
    char* text = with_key(page, raw);
    free(raw);
    if (page->WebMessageReceived) standin_raise_message((ICoreWebView2*)page, page->WebMessageReceived, f[1], text);
    free(text);
  } else if (strcmp(f[0], "frame_message") == 0 && n == 3) {
    /* A frame's chrome.webview posts to that frame's own object, never to the web view's event:
     * only a shell that took the frame (FrameCreated) and listened on it hears it. */
    standin_log_utf8("frame_message", "unheard");
  } else if (strcmp(f[0], "navigate") == 0 && n == 2) {
    wchar_t* uri = standin_wide(f[1]);
    navigate_now(page, uri);
    free(uri);
  } else if (strcmp(f[0], "open") == 0 && n == 3) {
    standin_raise_new_window(page, f[1], strcmp(f[2], "user") == 0);
  } else if ((strcmp(f[0], "fail") == 0 || strcmp(f[0], "fail_shown") == 0) && n == 3) {
    wchar_t* uri = standin_wide(f[1]);
    const UINT64 id = ++page->navigations;
    if (standin_raise_navigation((ICoreWebView2*)page, page->NavigationStarting, NULL, uri, 0, id)) {
      free(page->source);
      page->source = _wcsdup(uri);
      standin_raise_content_loading((ICoreWebView2*)page, page->ContentLoading, id, strcmp(f[0], "fail") == 0);
      standin_raise_failed_navigation((ICoreWebView2*)page, page->NavigationCompleted, uri, atoi(f[2]), id);
      standin_log("navigation_failed", uri);
    }
    free(uri);
  } else if (strcmp(f[0], "download") == 0 && n == 3) {
    standin_raise_download((ICoreWebView2*)page, page->DownloadStarting, f[1], f[2]);
  } else if (strcmp(f[0], "download_running") == 0 && n == 3) {
    standin_raise_running_download((ICoreWebView2*)page, page->DownloadStarting, f[1], f[2]);
  } else if (strcmp(f[0], "await") == 0 && n == 2) {
    wchar_t* file = standin_wide(f[1]);
    advance = GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES;
    free(file);
    if (!advance) Sleep(20);  /* the test is not done with the window yet */
  } else if (strcmp(f[0], "close") == 0) {
    if (page->pending > 0) {
      advance = 0;  /* again once the answers have come */
    } else {
      PostMessageW(page->parent, WM_CLOSE, 0, 0);
    }
  }
  free(line);
  if (advance) standin_log_utf8("step_done", script->lines[script->next++]);
  standin_later(play, script);
}

static void navigate_now(StandinPage* page, const wchar_t* uri) {
  /* The document is created now: scripts still being registered do not run in it. */
  if (page->scripts_pending > 0) standin_log("document_without_scripts", uri);
  const UINT64 id = ++page->navigations;
  if (!standin_raise_navigation((ICoreWebView2*)page, page->NavigationStarting, NULL, uri, 0, id)) {
    standin_log("navigation_refused", uri);
    return;
  }
  free(page->source);
  page->source = _wcsdup(uri);
  standin_raise_content_loading((ICoreWebView2*)page, page->ContentLoading, id, 0);
  standin_raise_navigation((ICoreWebView2*)page, NULL, page->NavigationCompleted, uri, 1, id);
  standin_log("navigation_completed", uri);
}

typedef struct Navigation {
  StandinPage* page;
  wchar_t* uri;
} Navigation;

static void navigate_later(void* arg) {
  Navigation* navigation = (Navigation*)arg;
  StandinPage* page = navigation->page;
  navigate_now(page, navigation->uri);
  free(navigation->uri);
  free(navigation);
  if (!page->played) {
    page->played = 1;
    Script* script = load_script(page);
    if (script) standin_later(play, script);
  }
  standin_release((IUnknown*)page);
}

static void show_string_later(void* arg) {
  StandinPage* page = (StandinPage*)arg;
  free(page->source);
  page->source = _wcsdup(L"about:blank");
  const UINT64 id = ++page->navigations;
  standin_raise_content_loading((ICoreWebView2*)page, page->ContentLoading, id, 0);
  standin_raise_navigation((ICoreWebView2*)page, NULL, page->NavigationCompleted, L"about:blank", 1, id);
  standin_log("navigation_completed", L"about:blank");
  standin_release((IUnknown*)page);
}

void standin_page_show_string(StandinPage* page, const wchar_t* html) {
  standin_log("navigate_to_string", html);
  standin_add_ref((IUnknown*)page);
  standin_later(show_string_later, page);
}

void standin_page_navigate(StandinPage* page, const wchar_t* uri) {
  Navigation* navigation = (Navigation*)malloc(sizeof(Navigation));
  navigation->page = page;
  navigation->uri = _wcsdup(uri);
  standin_add_ref((IUnknown*)page);
  standin_later(navigate_later, navigation);
}
