#include "platform/gtk/scheme_route.h"

#include <algorithm>
#include <atomic>
#include <memory>

#include <libsoup/soup.h>

#include "platform/gtk/object_ref.h"

namespace velquor::platform::gtk {
namespace {

struct Route {
  std::string scheme;
  SchemeHandler handler;
  LivenessWatch owner;
  LoopAccess loop;
};

// The engine's request while the shell works on it. The responder may be dropped on a worker;
// the request's reference is released on the loop thread all the same. A responder that was never
// called only releases the request: the engine then keeps the load pending until the document
// goes away, which is what an unanswered request means.
class PendingRequest {
 public:
  PendingRequest(WebKitURISchemeRequest* request, LivenessWatch owner, LoopAccess loop)
      : request_(ObjectRef<WebKitURISchemeRequest>::share(request), std::move(loop)), owner_(std::move(owner)) {}

  // True for the first answer only.
  bool claim() { return !answered_.exchange(true); }
  const LoopAccess& loop() const { return request_.loop(); }

  void finish(const SchemeResponse& response) {
    expect_loop_thread(loop().on_loop_thread(), "the engine's request is answered on the loop thread");
    if (owner_.expired()) return;  // the web view is gone and its loads with it
    GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
    auto stream = ObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
    g_bytes_unref(bytes);
    auto answer = ObjectRef<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
    webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : response.headers) {
      soup_message_headers_append(headers, name.c_str(), value.c_str());
      if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0) {
        webkit_uri_scheme_response_set_content_type(answer.get(), value.c_str());
      }
    }
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request_.get(), answer.get());
  }

 private:
  LoopObjectRef<WebKitURISchemeRequest> request_;
  LivenessWatch owner_;
  std::atomic<bool> answered_{false};
};

void collect_header(const char* name, const char* value, gpointer data) {
  static_cast<HeaderList*>(data)->emplace_back(name, value);
}

SchemeRequest request_head(WebKitURISchemeRequest* request) {
  SchemeRequest out;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method ? method : "GET";
  out.url = webkit_uri_scheme_request_get_uri(request);
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    // A bridge request carries about ten headers: room for them at once, not grown step by step.
    out.headers.reserve(16);
    soup_message_headers_foreach(headers, collect_header, &out.headers);
  }
  return out;
}

SchemeResponder make_responder(WebKitURISchemeRequest* request, const Route& route) {
  auto pending = std::make_shared<PendingRequest>(request, route.owner, route.loop);
  return [pending](SchemeResponse response) {
    if (!pending->claim()) return;
    if (pending->loop().on_loop_thread()) {
      pending->finish(response);
      return;
    }
    pending->loop().post([pending, response = std::move(response)] { pending->finish(response); });
  };
}

// A request whose body is being read. A small body is usually all there when the request
// arrives and is read in the same turn of the loop; the rest of a larger one, or one still
// arriving, comes by asynchronous reads, so the loop goes on while it streams in. Reading stops at
// the page-input limit.
struct BodyRead {
  ObjectRef<GInputStream> stream;
  SchemeRequest request;
  SchemeHandler handler;
  SchemeResponder respond;
  LivenessWatch owner;
};

constexpr gsize body_read_size = 256 * 1024;

// Adds a part to the body; false once the body is complete: the end (an empty part), or more than
// the page-input limit, which leaves the body empty and marked too large.
bool add_part(SchemeRequest& request, const char* part, gsize size) {
  if (size == 0) return false;
  if (request.body.size() + size > max_page_input) {
    request.body.clear();
    request.body.shrink_to_fit();
    request.body_too_large = true;
    return false;
  }
  request.body.append(part, size);
  return true;
}

void answer(std::unique_ptr<BodyRead> read) { read->handler(std::move(read->request), std::move(read->respond)); }

void read_more(std::unique_ptr<BodyRead> read);

void body_part_read(GObject* stream, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &error);
  if (error) g_error_free(error);
  if (read->owner.expired()) {
    if (bytes) g_bytes_unref(bytes);
    return;  // the web view is gone and its loads with it
  }
  gsize size = 0;
  const auto* part = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
  const bool more = add_part(read->request, part, size);  // a read error ends the body as far as it came
  if (bytes) g_bytes_unref(bytes);
  if (!more) {
    answer(std::move(read));
    return;
  }
  read_more(std::move(read));
}

// Reads what the stream holds now, up to one read's size, into the request's body; true once the
// body is complete.
bool read_ready_parts(GInputStream* stream, SchemeRequest& request) {
  if (!G_IS_POLLABLE_INPUT_STREAM(stream) || !g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream))) {
    return false;
  }
  char part[16 * 1024];
  for (gsize budget = body_read_size; budget > 0;) {
    GError* error = nullptr;
    const gssize size = g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(stream), part,
                                                                 sizeof part, nullptr, &error);
    if (size < 0) {
      const bool waiting = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
      g_error_free(error);
      return !waiting;  // a read error ends the body as far as it came
    }
    if (!add_part(request, part, static_cast<gsize>(size))) return true;
    budget -= std::min(budget, static_cast<gsize>(size));
  }
  return false;
}

void read_more(std::unique_ptr<BodyRead> read) {
  GInputStream* stream = read->stream.get();
  g_input_stream_read_bytes_async(stream, body_read_size, G_PRIORITY_DEFAULT, nullptr, body_part_read, read.release());
}

void answer_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* route = static_cast<Route*>(data);
  if (route->owner.expired() || !route->handler) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "no handler for this request");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  SchemeRequest head = request_head(request);
  SchemeResponder respond = make_responder(request, *route);
  auto stream = ObjectRef<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
  // A bridge call's body is small and all there when the request arrives: it is answered in this
  // turn, with no record of the read and no copy of the handler, which only a body still streaming
  // in needs.
  if (!stream || read_ready_parts(stream.get(), head)) {
    route->handler(std::move(head), std::move(respond));
    return;
  }
  read_more(std::make_unique<BodyRead>(
      BodyRead{std::move(stream), std::move(head), route->handler, std::move(respond), route->owner}));
}

void free_route(gpointer data) { delete static_cast<Route*>(data); }

}  // namespace

void register_scheme(WebKitWebContext* context, const std::string& scheme, SchemeHandler handler,
                     LivenessWatch owner, LoopAccess loop) {
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure: an HTTPS page may call it without a mixed-content block. CORS-enabled: the page's
  // fetch reads the answer and its exposed headers.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  auto* route = new Route{scheme, std::move(handler), std::move(owner), std::move(loop)};
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer_request, route, free_route);
}

}  // namespace velquor::platform::gtk
