// A time-stamped trace of a WebKitGTK program's start-up, without changing the program: preloaded,
// it writes one line to standard error at each step that start-up passes through, in milliseconds
// since the process was started (STARTUP_PROBE_T0_NS: CLOCK_MONOTONIC at the fork, given by the
// caller; else the probe's own load):
//   STARTUP_PROBE_T0_NS=$(date +%s%N) LD_PRELOAD=build/dev/bench/gtk/libstartup_probe.so PROGRAM
// Steps: main entered (the dynamic loader and static constructors are done), GTK up, the context
// thread, the web context and the data folder, scheme registration, the web view, the first load
// call, the first TLS client set-up of the updater (curl's global init), the loop's start.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static long long t0_ns;

static long long now_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

__attribute__((constructor)) static void probe_loaded(void) {
  const char* t0 = getenv("STARTUP_PROBE_T0_NS");
  t0_ns = t0 ? atoll(t0) : now_ns();
  fprintf(stderr, "startup-probe %8.1f ms  probe loaded\n", (now_ns() - t0_ns) / 1e6);
}

static void mark(const char* step) { fprintf(stderr, "startup-probe %8.1f ms  %s\n", (now_ns() - t0_ns) / 1e6, step); }

static void* next(const char* name) { return dlsym(RTLD_NEXT, name); }

// Each wrapper marks its step before the real call, and after it for the costly ones.
typedef int (*main_fn)(int, char**, char**);
static main_fn real_main;
static int traced_main(int argc, char** argv, char** env) {
  mark("main entered");
  return real_main(argc, argv, env);
}
int __libc_start_main(main_fn main, int argc, char** argv, void (*init)(void), void (*fini)(void),
                      void (*rtld_fini)(void), void* stack_end) {
  int (*real)(main_fn, int, char**, void (*)(void), void (*)(void), void (*)(void), void*) =
      next("__libc_start_main");
  real_main = main;
  return real(traced_main, argc, argv, init, fini, rtld_fini, stack_end);
}

#define TRACE_CALL(ret, name, params, args, label)   \
  ret name params {                                  \
    ret (*real) params = next(#name);                \
    mark(label);                                     \
    ret result = real args;                          \
    mark(label " done");                             \
    return result;                                   \
  }

typedef void* gpointer;
TRACE_CALL(int, gtk_init_check, (int* argc, char*** argv), (argc, argv), "gtk_init_check")
TRACE_CALL(gpointer, webkit_website_data_manager_get_cookie_manager, (gpointer manager), (manager),
           "cookie manager asked for (the cookie file is given next)")
TRACE_CALL(gpointer, webkit_web_context_new_with_website_data_manager, (gpointer manager), (manager),
           "web context")
TRACE_CALL(gpointer, webkit_web_context_get_default, (void), (), "default web context")
TRACE_CALL(int, curl_global_init, (long flags), (flags), "curl_global_init (updater TLS set-up)")

void webkit_web_context_register_uri_scheme(gpointer context, const char* scheme, gpointer callback,
                                            gpointer data, gpointer destroy) {
  void (*real)(gpointer, const char*, gpointer, gpointer, gpointer) = next(__func__);
  char label[64];
  snprintf(label, sizeof label, "scheme registered: %s", scheme);
  real(context, scheme, callback, data, destroy);
  mark(label);
}

void webkit_web_view_load_uri(gpointer view, const char* uri) {
  static int calls;
  void (*real)(gpointer, const char*) = next(__func__);
  if (calls++ == 0) {
    char label[160];
    snprintf(label, sizeof label, "first load call: %.120s", uri);
    mark(label);
    // Counting what start-up does up to here (valgrind --tool=callgrind) needs nothing after it.
    if (getenv("STARTUP_PROBE_EXIT_AT_FIRST_LOAD")) _exit(0);
  }
  real(view, uri);
}

void gtk_widget_show_all(gpointer widget) {
  static int calls;
  void (*real)(gpointer) = next(__func__);
  real(widget);
  if (calls++ == 0) mark("first widget shown");
}

void gtk_main(void) {
  void (*real)(void) = next(__func__);
  mark("loop starts (gtk_main)");
  real();
}

// The program's context thread names itself first thing, and the window thread waits for it: the
// stretch from the thread's start to the end of the join that follows is what building the context
// costs start-up.
static volatile int context_thread_started;
int pthread_setname_np(pthread_t thread, const char* name) {
  int (*real)(pthread_t, const char*) = next(__func__);
  if (strncmp(name, "generated shell", 15) == 0) {
    mark("context thread started");
    context_thread_started = 1;
  }
  return real(thread, name);
}

int pthread_join(pthread_t thread, void** result) {
  static int marked;
  int (*real)(pthread_t, void**) = next(__func__);
  const int joined = real(thread, result);
  if (context_thread_started && !marked) {
    marked = 1;
    mark("context thread joined");
  }
  return joined;
}
