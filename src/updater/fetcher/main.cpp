// velquor-fetch: runs one request of the updater for the program that started it, and ends. The
// program sends the request over standard input; the route, the head, the body and the end come
// back over standard output, and the program answers each head (see updater/transport_frames.h).
// Its memory (libcurl, OpenSSL and their trust store) goes back to the system when it ends.
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "os/piped_child.h"
#include "updater/http_client.h"
#include "updater/transport_frames.h"

namespace velquor::updater {
namespace {

// The program is trusted; this only keeps a broken pipe from asking for any amount of memory.
constexpr std::size_t kMaxRequestBytes = 256 * 1024 * 1024;

// Every failure to speak to the program ends the transport: nobody is left to tell.
[[noreturn]] void end_unheard() { std::_Exit(2); }

void send(FrameKind kind, std::string_view payload) {
  if (!os::write_to_parent(frame_header(kind, payload.size())) || !os::write_to_parent(payload)) end_unheard();
}

std::string receive(FrameKind expected, std::size_t limit) {
  char header[kFrameHeaderBytes];
  if (!os::read_from_parent(header, sizeof header)) end_unheard();
  const auto frame = read_frame_header(std::string_view(header, sizeof header));
  if (!frame || frame->kind != expected || frame->length > limit) end_unheard();
  std::string payload(frame->length, '\0');
  if (!os::read_from_parent(payload.data(), payload.size())) end_unheard();
  return payload;
}

// The program's reader, one frame away.
HttpBodyReader forwarding_reader() {
  HttpBodyReader reader;
  reader.on_head = [](const HttpResponseHead& head) -> Result<bool, std::string> {
    send(FrameKind::head, encode_head(head));
    const std::string answer = receive(FrameKind::answer, 1);
    return answer == std::string_view("\1", 1);
  };
  reader.on_chunk = [](std::string_view chunk) -> Result<void, std::string> {
    do {
      const std::string_view piece = chunk.substr(0, kMaxChunkFrame);
      send(FrameKind::chunk, piece);
      chunk.remove_prefix(piece.size());
    } while (!chunk.empty());
    return {};
  };
  return reader;
}

void fetch() {
  auto request = decode_request(receive(FrameKind::request, kMaxRequestBytes));
  if (!request) end_unheard();
  request->settings.report_route = [](std::string_view host, std::string_view route) {
    send(FrameKind::route, encode_route(host, route));
  };
  auto client = HttpClient::build(std::move(request->settings));
  if (!client) return send(FrameKind::end_error, client.error());
  auto head = client->get_here(request->url, request->headers, forwarding_reader());
  if (!head) return send(FrameKind::end_error, head.error());
  send(FrameKind::end_head, encode_head(*head));
}

}  // namespace
}  // namespace velquor::updater

int main() {
  velquor::os::end_with_parent();
  try {
    velquor::updater::fetch();
  } catch (const std::exception&) {
    return 3;
  }
  // Nothing is left to clean up that the system does not take back itself.
  std::_Exit(0);
}
