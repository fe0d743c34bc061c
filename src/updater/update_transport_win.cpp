#ifdef _WIN32
#include "updater/update_transport.h"

namespace velquor::updater {

Result<HttpResponseHead, std::string> transport_get(const HttpClient& client, std::string_view url,
                                                    const HeaderMap& headers, const HttpBodyReader& reader,
                                                    std::stop_token stop) {
  return client.get_here(url, headers, reader, std::move(stop));
}

}  // namespace velquor::updater
#endif
