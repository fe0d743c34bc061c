#pragma once
// What the program and its update transport (velquor-fetch) say to each other over their pipe:
// frames of a kind byte and a 32-bit length, then that many bytes. The program sends one request
// and, after each head, whether it wants the body; the transport sends the route it takes, the
// answer's head, the body in chunks and the end.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "updater/http_client.h"

namespace velquor::updater {

enum class FrameKind : std::uint8_t {
  request = 1,  // program -> transport: settings, URL, headers
  answer,       // program -> transport: one byte, 1 when the body is wanted
  route,        // transport -> program: host and route, for report_route
  head,         // transport -> program: the final head, for on_head
  chunk,        // transport -> program: body bytes, for on_chunk
  end_head,     // transport -> program: the request ended with this head
  end_error,    // transport -> program: the request ended with this error text
  shared_chunk, // transport -> program: body bytes in a slot of the shared region, for on_chunk
  slot_free,    // program -> transport: one byte, a slot whose bytes the program has taken
};

inline constexpr std::size_t kFrameHeaderBytes = 5;
// The transport sends a larger chunk of body as several.
inline constexpr std::size_t kMaxChunkFrame = 1024 * 1024;
// Any frame of the transport's is at most this longer than the request it answers: a chunk, a
// head (under kMaxHeadBytes of lines, at most three times that framed), or a route or an error
// text, which repeat at most the URL and the proxy's address.
inline constexpr std::size_t kFrameSlack = kMaxChunkFrame + 64 * 1024;
static_assert(3 * kMaxHeadBytes + 64 * 1024 <= kFrameSlack);

// The program opens a region of memory for the body (os/shared_region.h), two slots of a chunk
// each: the transport fills one while the program takes the other. A transport given none sends
// the body in chunk frames.
inline constexpr std::size_t kSharedSlots = 2;
inline constexpr std::size_t kSharedSlotBytes = kMaxChunkFrame;
inline constexpr std::size_t kSharedRegionBytes = kSharedSlots * kSharedSlotBytes;

std::string frame_header(FrameKind kind, std::size_t length);
struct FrameHeader {
  FrameKind kind;
  std::size_t length;
};
// Nothing when the kind is none of FrameKind's.
std::optional<FrameHeader> read_frame_header(std::string_view header);

// Everything of the settings but report_route, which stays with the program.
struct FetchRequest {
  HttpClientSettings settings;
  std::string url;
  HeaderMap headers;
};

std::string encode_request(const HttpClientSettings& settings, std::string_view url, const HeaderMap& headers);
std::optional<FetchRequest> decode_request(std::string_view payload);

std::string encode_head(const HttpResponseHead& head);
std::optional<HttpResponseHead> decode_head(std::string_view payload);

struct SharedChunk {
  std::size_t slot;
  std::size_t length;
};
std::string encode_shared_chunk(const SharedChunk& chunk);
// Nothing unless the payload names a slot and a length that fits in it.
std::optional<SharedChunk> decode_shared_chunk(std::string_view payload);

struct RouteReport {
  std::string host;
  std::string route;
};
std::string encode_route(std::string_view host, std::string_view route);
std::optional<RouteReport> decode_route(std::string_view payload);

}  // namespace velquor::updater
