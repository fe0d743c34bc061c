#pragma once
// Where a request of the updater runs. On Linux, in velquor-fetch: a short-lived process of its
// own beside the program's executable, so that libcurl and OpenSSL (several MB that stay once
// loaded) leave with it. On Windows, in the program itself: libcurl there is linked in, and its
// TLS is the system's.
#include <filesystem>
#include <stop_token>
#include <string_view>

#include "base/result.h"
#include "updater/http_client.h"

namespace velquor::updater {

// client.get_here(url, headers, reader, stop) where this platform runs it, with the same results;
// on Linux also an error when the transport cannot be started or ends before the request does.
Result<HttpResponseHead, std::string> transport_get(const HttpClient& client, std::string_view url,
                                                    const HeaderMap& headers, const HttpBodyReader& reader,
                                                    std::stop_token stop);

// For test programs, which live apart from the program: the transport to run in place of the
// one beside this executable (Linux only).
void use_fetch_program(std::filesystem::path program);

}  // namespace velquor::updater
