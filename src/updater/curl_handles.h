#pragma once
// libcurl handles kept for the next request. A handle keeps the certificate authorities it has
// read, so the trust store is read once and not again for every check and download.
#include <curl/curl.h>

#include <memory>

namespace velquor::updater {

struct CurlHandleReturn {
  void operator()(CURL* curl) const;  // resets the handle's settings and keeps it for the next use
};
using CurlHandle = std::unique_ptr<CURL, CurlHandleReturn>;

// A handle with libcurl's default settings: a kept one when there is one, else a new one; null
// when libcurl cannot make one. Thread-safe; each handle serves one request at a time.
CurlHandle take_curl_handle();

}  // namespace velquor::updater
