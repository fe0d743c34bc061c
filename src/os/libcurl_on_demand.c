// libcurl loaded at its first call instead of with the program. Its dependency tree (OpenSSL,
// LDAP, SASL, RTMP, SSH and their own) is about fifteen objects that start-up would otherwise
// map, relocate and initialise before main, some 7 ms before the dashboard's first load, for a
// client that the first update check needs only once the window is up.
//
// A libcurl that cannot be loaded fails every call the way libcurl reports a failure.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <stdarg.h>

#include "os/on_demand.h"

static struct on_demand_library libcurl = ON_DEMAND_LIBRARY("libcurl.so.4");

#define FORWARD(type, failure, ...) ON_DEMAND_FORWARD(libcurl, type, failure, __VA_ARGS__)
#define FORWARD_VOID(...) ON_DEMAND_FORWARD_VOID(libcurl, __VA_ARGS__)

ON_DEMAND CURLcode curl_global_init(long flags) {
  FORWARD(CURLcode, CURLE_FAILED_INIT, long);
  return forward(flags);
}

ON_DEMAND CURL* curl_easy_init(void) {
  FORWARD(CURL*, NULL, void);
  return forward();
}

ON_DEMAND void curl_easy_cleanup(CURL* curl) {
  FORWARD_VOID(CURL*);
  forward(curl);
}

ON_DEMAND void curl_easy_reset(CURL* curl) {
  FORWARD_VOID(CURL*);
  forward(curl);
}

ON_DEMAND CURLcode curl_easy_perform(CURL* curl) {
  FORWARD(CURLcode, CURLE_FAILED_INIT, CURL*);
  return forward(curl);
}

// An option's number says the type of its one argument.
ON_DEMAND CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  FORWARD(CURLcode, CURLE_FAILED_INIT, CURL*, CURLoption, ...);
  va_list args;
  va_start(args, option);
  CURLcode result;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    result = forward(curl, option, va_arg(args, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    result = forward(curl, option, va_arg(args, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    result = forward(curl, option, va_arg(args, void (*)(void)));
  } else if (option < CURLOPTTYPE_BLOB) {
    result = forward(curl, option, va_arg(args, curl_off_t));
  } else {
    result = forward(curl, option, va_arg(args, void*));
  }
  va_end(args);
  return result;
}

// Every piece of information is written through one pointer.
ON_DEMAND CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  FORWARD(CURLcode, CURLE_FAILED_INIT, CURL*, CURLINFO, ...);
  va_list args;
  va_start(args, info);
  CURLcode result = forward(curl, info, va_arg(args, void*));
  va_end(args);
  return result;
}

ON_DEMAND const char* curl_easy_strerror(CURLcode code) {
  FORWARD(const char*, "libcurl could not be loaded", CURLcode);
  return forward(code);
}

ON_DEMAND struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text) {
  FORWARD(struct curl_slist*, NULL, struct curl_slist*, const char*);
  return forward(list, text);
}

ON_DEMAND void curl_slist_free_all(struct curl_slist* list) {
  FORWARD_VOID(struct curl_slist*);
  forward(list);
}

// Without libcurl there are no features: nothing is offered that it would have to do.
ON_DEMAND curl_version_info_data* curl_version_info(CURLversion version) {
  static curl_version_info_data none;
  FORWARD(curl_version_info_data*, &none, CURLversion);
  return forward(version);
}
