#include "updater/curl_handles.h"

#include <curl/curl.h>

#include <mutex>
#include <vector>

#include "base/mutex.h"

namespace velquor::updater {
namespace {

// More than the requests that ever run at once (the automatic cycle and a page's command); a
// handle beyond this is closed instead of kept.
constexpr std::size_t kKeptHandles = 4;

struct KeptHandles {
  Mutex mutex;
  std::vector<CURL*> handles GUARDED_BY(mutex);
};

KeptHandles& kept() {
  // Never destroyed: a handle may come back while the process ends.
  static auto* made = new KeptHandles;
  return *made;
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

void CurlHandleReturn::operator()(CURL* curl) const {
  // Settings go back to libcurl's defaults; the cached trust store stays with the handle.
  curl_easy_reset(curl);
  auto& store = kept();
  {
    MutexLock lock(store.mutex);
    if (store.handles.size() < kKeptHandles) {
      store.handles.push_back(curl);
      return;
    }
  }
  curl_easy_cleanup(curl);
}

CurlHandle take_curl_handle() {
  init_curl_once();
  auto& store = kept();
  {
    MutexLock lock(store.mutex);
    if (!store.handles.empty()) {
      CURL* curl = store.handles.back();
      store.handles.pop_back();
      return CurlHandle(curl);
    }
  }
  return CurlHandle(curl_easy_init());
}

}  // namespace velquor::updater
