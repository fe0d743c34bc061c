#pragma once
// The HTTP client of one check or download, set up the same way for both.
#include "base/result.h"
#include "updater/error.h"
#include "updater/http_client.h"
#include "updater/updater.h"

namespace velquor::updater {

// User agent, the configuration's TLS switches, the use's time-out, then no proxy / the use's
// proxy / the system's, then the settings' hook. A client that cannot be built is an error of
// the HTTP kind.
Result<HttpClient, UpdaterError> make_updater_client(const Updater& updater);

}  // namespace velquor::updater
