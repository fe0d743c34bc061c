// velquor-fetch: runs one request of the updater for the program that started it, and ends. The
// program sends the request over standard input; the route, the head, the body and the end come
// back over standard output, and the program answers each head (see updater/transport_frames.h).
// Its memory (libcurl, OpenSSL and their trust store) goes back to the system when it ends.
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "os/piped_child.h"
#include "updater/fetcher/program_link.h"
#include "updater/http_client.h"
#include "updater/transport_frames.h"

namespace velquor::updater {
namespace {

// The program is trusted; this only keeps a broken pipe from asking for any amount of memory.
constexpr std::size_t kMaxRequestBytes = 256 * 1024 * 1024;

// The program's reader, one frame away.
HttpBodyReader forwarding_reader(ProgramLink& link) {
  HttpBodyReader reader;
  reader.on_head = [&link](const HttpResponseHead& head) -> Result<bool, std::string> {
    link.send(FrameKind::head, encode_head(head));
    return link.receive(FrameKind::answer, 1) == std::string_view("\1", 1);
  };
  reader.on_chunk = [&link](std::string_view chunk) -> Result<void, std::string> {
    link.send_body(chunk);
    return {};
  };
  return reader;
}

void fetch(ProgramLink& link) {
  auto request = decode_request(link.receive(FrameKind::request, kMaxRequestBytes));
  if (!request) std::_Exit(2);
  request->settings.report_route = [&link](std::string_view host, std::string_view route) {
    link.send(FrameKind::route, encode_route(host, route));
  };
  auto client = HttpClient::build(std::move(request->settings));
  if (!client) return link.send(FrameKind::end_error, client.error());
  auto head = client->get_here(request->url, request->headers, forwarding_reader(link));
  if (!head) return link.send(FrameKind::end_error, head.error());
  link.send(FrameKind::end_head, encode_head(*head));
}

}  // namespace
}  // namespace velquor::updater

int main() {
  velquor::os::end_with_parent();
  try {
    velquor::updater::ProgramLink link;
    velquor::updater::fetch(link);
    // The end is sent; nothing is left that the system does not take back itself.
    std::_Exit(0);
  } catch (const std::exception&) {
    return 3;
  }
}
