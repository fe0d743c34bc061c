/*
 * Turns the messages between the program and its transport into bytes and back. Each encode_
 * function lays out a payload with FieldWriter, and its decode_ partner takes the fields back in
 * the same order with FieldReader. For requests, heads and routes one shared field list drives
 * both directions; the frame header and the shared chunk spell theirs out twice. A reader
 * remembers failure, so a decoder asks once, at the end, whether everything fitted.
 */
#include "updater/transport_frames.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace velquor::updater {
namespace {

// Numbers go most significant byte first; texts as a 32-bit length and their bytes. Each message's
// fields are listed once (the *_fields functions below), for writing and for reading alike.
class FieldWriter {
 public:
  // Writes the low bytes of value from the top down: 258 in four bytes becomes 00 00 01 02.
  // Anything above the given width is not written, so the value must fit.
  void number(std::uint64_t value, int bytes) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out_.push_back(static_cast<char>((value >> shift) & 0xff));
  }
  void field(bool value) { number(value ? 1 : 0, 1); }
  void field(std::uint64_t value) { number(value, 8); }
  void field(int value) { number(static_cast<std::uint32_t>(value), 4); }
  // A negative duration is written as zero and comes back as zero.
  void field(std::chrono::milliseconds value) { field(value.count() < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(value.count())); }
  void field(std::string_view value) {
    number(value.size(), 4);
    out_.append(value);
  }
  template <class T>
  void field(const std::optional<T>& value) {
    field(value.has_value());
    if (value) field(*value);
  }
  void field(const HeaderMap& headers) {
    number(headers.size(), 4);
    for (const auto& [name, value] : headers.entries()) {
      field(name);
      field(value);
    }
  }
  template <class... T>
  void fields(T&... values) {
    (field(values), ...);
  }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

// Reads what FieldWriter wrote; a field past the end spoils the reader for good.
class FieldReader {
 public:
  explicit FieldReader(std::string_view in) : in_(in) {}
  std::uint64_t number(int bytes) {
    if (in_.size() < static_cast<std::size_t>(bytes)) return fail();
    std::uint64_t value = 0;
    // Goes through unsigned char, since a plain char may be signed and a byte such as 0xff would
    // then set all the higher bits.
    for (int i = 0; i < bytes; ++i) value = (value << 8) | static_cast<unsigned char>(in_[i]);
    in_.remove_prefix(bytes);
    return value;
  }
  void field(bool& value) { value = number(1) != 0; }
  void field(std::uint64_t& value) { value = number(8); }
  void field(int& value) { value = static_cast<int>(static_cast<std::int32_t>(number(4))); }
  void field(std::chrono::milliseconds& value) {
    // A count above what the signed type holds is capped, as the cast would otherwise make it
    // negative.
    const auto most = static_cast<std::uint64_t>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
    value = std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(number(8), most)));
  }
  void field(std::string& value) {
    const std::uint64_t length = number(4);
    // Checked before the bytes are taken: substr would quietly shorten the text, and remove_prefix
    // past the end is undefined.
    if (length > in_.size()) return static_cast<void>(fail());
    value.assign(in_.substr(0, length));
    in_.remove_prefix(length);
  }
  template <class T>
  void field(std::optional<T>& value) {
    bool present = false;
    field(present);
    // Clears a default that the message may have been constructed with.
    if (!present) return value.reset();
    field(value.emplace());
  }
  void field(HeaderMap& headers) {
    const std::uint64_t count = number(4);
    // The count is only the payload's claim; the loop ends at the first pair that is not fully
    // there, however large the count.
    for (std::uint64_t i = 0; i < count && ok_; ++i) {
      std::string name, value;
      field(name);
      field(value);
      if (ok_) headers.append(std::move(name), std::move(value));
    }
  }
  template <class... T>
  void fields(T&... values) {
    (field(values), ...);
  }
  // Whether every field was there and nothing is left over.
  bool complete() const { return ok_ && in_.empty(); }

 private:
  // Emptying the input makes later reads fail too, so fields can be read without a check after
  // each one and complete() gives the verdict.
  std::uint64_t fail() {
    ok_ = false;
    in_ = {};
    return 0;
  }
  std::string_view in_;
  bool ok_ = true;
};

// report_route stays with the program.
template <class Io, class Request>
void request_fields(Io& io, Request& request) {
  auto& s = request.settings;
  // This order is the wire format for both directions. A setting left out here reaches the
  // transport with its default value.
  io.fields(s.user_agent, s.accept_invalid_certs, s.accept_invalid_hostnames, s.timeout, s.min_rate, s.rate_window,
            s.proxy, s.no_proxy, s.ca_file, s.ca_pem, request.url, request.headers);
}

template <class Io, class Head>
void head_fields(Io& io, Head& head) {
  io.fields(head.status, head.headers);
}

template <class Io, class Report>
void route_fields(Io& io, Report& report) {
  io.fields(report.host, report.route);
}

template <class Message, class Fields>
std::string encode(const Message& message, Fields fields) {
  FieldWriter writer;
  fields(writer, message);
  return writer.take();
}

template <class Message, class Fields>
std::optional<Message> decode(std::string_view payload, Fields fields) {
  FieldReader reader(payload);
  Message message;
  fields(reader, message);
  // Bytes left over refuse the message just as missing ones do, so both ends must use the same
  // field list.
  if (!reader.complete()) return std::nullopt;
  return message;
}

}  // namespace

std::string frame_header(FrameKind kind, std::size_t length) {
  FieldWriter writer;
  writer.number(static_cast<std::uint8_t>(kind), 1);
  writer.number(length, 4);
  return writer.take();
}

std::optional<FrameHeader> read_frame_header(std::string_view header) {
  FieldReader reader(header);
  const auto kind = reader.number(1);
  const auto length = reader.number(4);
  // Kinds are checked as a range, which relies on request being the first enumerator and slot_free
  // the last, with no gaps between.
  if (!reader.complete() || kind < static_cast<std::uint8_t>(FrameKind::request) ||
      kind > static_cast<std::uint8_t>(FrameKind::slot_free)) {
    return std::nullopt;
  }
  return FrameHeader{static_cast<FrameKind>(kind), static_cast<std::size_t>(length)};
}

// The writer only reads the request: a view of the settings spares copying a trust store.
struct RequestView {
  // The members carry the names of FetchRequest's, because request_fields takes either type.
  const HttpClientSettings& settings;
  std::string_view url;
  const HeaderMap& headers;
};

std::string encode_request(const HttpClientSettings& settings, std::string_view url, const HeaderMap& headers) {
  return encode(RequestView{settings, url, headers}, [](auto& io, auto& m) { request_fields(io, m); });
}

std::optional<FetchRequest> decode_request(std::string_view payload) {
  return decode<FetchRequest>(payload, [](auto& io, auto& m) { request_fields(io, m); });
}

std::string encode_head(const HttpResponseHead& head) {
  return encode(head, [](auto& io, auto& m) { head_fields(io, m); });
}

std::optional<HttpResponseHead> decode_head(std::string_view payload) {
  return decode<HttpResponseHead>(payload, [](auto& io, auto& m) { head_fields(io, m); });
}

std::string encode_shared_chunk(const SharedChunk& chunk) {
  FieldWriter writer;
  writer.number(chunk.slot, 1);
  writer.number(chunk.length, 4);
  return writer.take();
}

std::optional<SharedChunk> decode_shared_chunk(std::string_view payload) {
  FieldReader reader(payload);
  // Braces evaluate their initialisers from left to right, so the slot is read before the length;
  // the order of call arguments would not be fixed.
  const SharedChunk chunk{static_cast<std::size_t>(reader.number(1)), static_cast<std::size_t>(reader.number(4))};
  if (!reader.complete() || chunk.slot >= kSharedSlots || chunk.length > kSharedSlotBytes) return std::nullopt;
  return chunk;
}

std::string encode_route(std::string_view host, std::string_view route) {
  // Borrowed text is enough here, since it is written out before the call returns.
  struct RouteView {
    std::string_view host, route;
  };
  return encode(RouteView{host, route}, [](auto& io, auto& m) { route_fields(io, m); });
}

std::optional<RouteReport> decode_route(std::string_view payload) {
  return decode<RouteReport>(payload, [](auto& io, auto& m) { route_fields(io, m); });
}

}  // namespace velquor::updater
