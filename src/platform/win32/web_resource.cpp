#include "platform/win32/web_resource.h"

#include <shlwapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <new>

#include "base/http_status.h"
#include "platform/win32/webview2_handlers.h"
#include "platform/win32/wide.h"
#include "platform/win32/work_aside.h"

namespace velquor::platform::win32 {
namespace {

// The engine's request while the shell works on it, with the deferral that keeps it open. The
// engine's objects are only touched, and let go, on the loop thread.
class PendingResource {
 public:
  PendingResource(ComRef<ICoreWebView2WebResourceRequestedEventArgs> args, ComRef<ICoreWebView2Deferral> deferral,
                  ComRef<ICoreWebView2Environment> environment, LivenessWatch owner, LoopAccess loop)
      : args_(std::move(args)), deferral_(std::move(deferral)), environment_(std::move(environment)),
        owner_(std::move(owner)), loop_(std::move(loop)) {}
  PendingResource(const PendingResource&) = delete;
  PendingResource& operator=(const PendingResource&) = delete;

  // Never answered: the request stays open until its document goes, which is what an
  // unanswered request means. The engine's objects are let go on the loop thread; once the loop
  // has stopped the process is ending and they are left to it (as the GTK glue leaves its
  // references), never released on this thread.
  ~PendingResource() {
    if (loop_.on_loop_thread()) return;
    auto* held = new Held{std::move(args_), std::move(deferral_), std::move(environment_)};
    loop_.post([held] { delete held; });  // false: held is left to the ending process
  }

  // The exchange returns the previous value, so the first caller gets true and later ones false,
  // even when two threads answer at once.
  bool claim() { return !answered_.exchange(true); }

  void finish(const SchemeResponse& response) {
    expect_loop_thread(loop_.on_loop_thread(), "the engine's request is answered on the loop thread");
    if (owner_.expired()) return;
    IStream* body = SHCreateMemStream(reinterpret_cast<const BYTE*>(response.body.data()),
                                      static_cast<UINT>(response.body.size()));
    std::string headers;
    for (const auto& [name, value] : response.headers) headers += name + ": " + value + "\r\n";
    ComRef<ICoreWebView2WebResourceResponse> answer;
    environment_->CreateWebResourceResponse(body, response.status,
                                            to_wide(base::reason_phrase(response.status)).c_str(),
                                            to_wide(headers).c_str(), answer.put());
    if (body) body->Release();
    if (answer) args_->put_Response(answer.get());
    deferral_->Complete();
  }

 private:
  struct Held {
    ComRef<ICoreWebView2WebResourceRequestedEventArgs> args;
    ComRef<ICoreWebView2Deferral> deferral;
    ComRef<ICoreWebView2Environment> environment;
  };
  ComRef<ICoreWebView2WebResourceRequestedEventArgs> args_;
  ComRef<ICoreWebView2Deferral> deferral_;
  ComRef<ICoreWebView2Environment> environment_;
  LivenessWatch owner_;
  LoopAccess loop_;
  std::atomic<bool> answered_{false};
};

HeaderList read_headers(ICoreWebView2WebResourceRequest* request) {
  HeaderList out;
  ComRef<ICoreWebView2HttpRequestHeaders> headers;
  ComRef<ICoreWebView2HttpHeadersCollectionIterator> it;
  if (FAILED(request->get_Headers(headers.put())) || !headers || FAILED(headers->GetIterator(it.put())) || !it) {
    return out;
  }
  BOOL has = FALSE;
  // A header that cannot be read is skipped, while a failing MoveNext ends the walk with what was
  // collected so far.
  while (SUCCEEDED(it->get_HasCurrentHeader(&has)) && has) {
    CoText name, value;
    if (SUCCEEDED(it->GetCurrentHeader(name.put(), value.put()))) {
      out.emplace_back(to_utf8(name.get()), to_utf8(value.get()));
    }
    BOOL more = FALSE;
    if (FAILED(it->MoveNext(&more)) || !more) break;
  }
  return out;
}

// What the window's thread reads of a body in the turn the request arrives: a bridge call's body
// is far smaller; the rest of a longer one is read on a pool thread.
constexpr std::size_t read_at_once = 16 * 1024;

// A request whose body is read on a pool thread, then handled on the loop thread.
struct BodyRead {
  SchemeRequest request;
  SchemeHandler handler;
  SchemeResponder respond;
  LivenessWatch owner;
  LoopAccess loop;
};

// more: budget read, the body goes on; pending: the stream has no more yet (an asynchronous
// stream's E_PENDING), the body goes on.
enum class BodyPart { complete, more, pending };

// Reads stream into request.body until the body ends or budget bytes have been read. Reading
// stops at the page-input limit, which leaves the body empty and marked too large; a read error
// ends the body as far as it came.
BodyPart read_parts(IStream* stream, SchemeRequest& request, std::size_t budget) {
  char part[read_at_once];
  while (budget > 0) {
    ULONG read = 0;
    const auto wanted = static_cast<ULONG>(std::min(budget, sizeof part));
    const HRESULT hr = stream->Read(part, wanted, &read);
    read = std::min(read, wanted);
    if (request.body.size() + read > max_page_input) {
      std::string().swap(request.body);
      request.body_too_large = true;
      return BodyPart::complete;
    }
    request.body.append(part, read);
    budget -= read;
    if (hr == E_PENDING) return BodyPart::pending;
    if (FAILED(hr) || hr == S_FALSE || read == 0) return BodyPart::complete;
  }
  return BodyPart::more;
}

// The rest of the body on a pool thread; false when it did not come in time (a stream that
// keeps saying "not yet").
bool read_to_end(IStream* stream, BodyRead& read) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    if (read.owner.expired()) return true;
    switch (read_parts(stream, read.request, 1024 * 1024)) {
      case BodyPart::complete: return true;
      case BodyPart::more: break;
      case BodyPart::pending:
        if (std::chrono::steady_clock::now() > deadline) return false;
        Sleep(5);
        break;
    }
  }
}

SchemeResponse failure_response(std::string text) {
  return {500, {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}}, std::move(text)};
}


// Once the loop has stopped nothing can answer the engine any more: the process is ending, and
// the request goes with it.
void handle_on_loop(const std::shared_ptr<BodyRead>& read) {
  read->loop.post([read] {
    if (read->owner.expired()) return;
    try {
      read->handler(std::move(read->request), read->respond);
    } catch (const std::exception&) {
      read->respond(failure_response("the request could not be handled"));
    }
  });
}

// The rest of the body, read from the stream handed over from the loop thread's apartment.
void read_rest(const std::shared_ptr<BodyRead>& read, IStream* marshalled) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  const char* failure = nullptr;
  {
    ComRef<IStream> stream;
    if (FAILED(CoGetInterfaceAndReleaseStream(marshalled, IID_IStream, reinterpret_cast<void**>(stream.put())))) {
      failure = "the request body could not be read";
    } else {
      try {
        if (!read_to_end(stream.get(), *read)) failure = "the request body did not come";
      } catch (const std::bad_alloc&) {
        std::string().swap(read->request.body);
        failure = "out of memory reading the request body";
      }
    }
  }
  if (SUCCEEDED(com)) CoUninitialize();
  if (failure) {
    read->respond(failure_response(failure));
  } else if (!read->owner.expired()) {
    handle_on_loop(read);
  }
}

// Reads what comes quickly on this thread; a longer body goes on being read on a pool thread.
// true when the request was handed on or answered, false when the caller is to handle it now.
bool read_body_aside(IStream* stream, std::shared_ptr<BodyRead> read) {
  if (read_parts(stream, read->request, read_at_once) == BodyPart::complete) return false;
  IStream* marshalled = nullptr;
  if (FAILED(CoMarshalInterThreadInterfaceInStream(IID_IStream, stream, &marshalled))) {
    read->respond(failure_response("the request body could not be read"));
    return true;
  }
  if (!run_aside([read, marshalled] { read_rest(read, marshalled); })) {
    CoReleaseMarshalData(marshalled);
    marshalled->Release();
    read->respond(failure_response("the request body could not be read"));
  }
  return true;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> route_address(
    const std::string& url, const std::map<std::string, SchemeHandler>& schemes) {
  constexpr std::string_view http = "http://";
  constexpr std::string_view host_suffix = ".localhost";
  if (url.compare(0, http.size(), http) != 0) return std::nullopt;
  const std::size_t host_start = http.size();
  // The host runs to the first slash, query or fragment, so a port stays part of it:
  // "app.localhost:80" does not end in the suffix and is not routed.
  const std::size_t host_end = url.find_first_of("/?#", host_start);
  const std::string host = url.substr(host_start, host_end == std::string::npos ? std::string::npos : host_end - host_start);
  // The size test also refuses a bare ".localhost", whose name would be empty. For
  // "app.localhost", 13 characters less the suffix's 10 leave "app".
  if (host.size() <= host_suffix.size() || host.compare(host.size() - host_suffix.size(), host_suffix.size(), host_suffix) != 0) {
    return std::nullopt;
  }
  std::string name = host.substr(0, host.size() - host_suffix.size());
  if (!schemes.contains(name)) return std::nullopt;
  std::string rest = host_end == std::string::npos ? "/" : url.substr(host_end);
  if (rest.front() != '/') rest.insert(0, "/");
  return std::make_pair(name, name + "://localhost" + rest);
}

std::wstring resource_filter(const std::string& scheme) { return to_wide("http://" + scheme + ".localhost/*"); }

namespace {

// Hands one request of the engine to its scheme's handler; responder is set once the request
// can be answered.
HRESULT answer_request(ICoreWebView2WebResourceRequestedEventArgs* args, const std::map<std::string, SchemeHandler>& schemes,
                       const LivenessWatch& owner, const LoopAccess& loop,
                       const ComRef<ICoreWebView2Environment>& environment, SchemeResponder& responder) {
  ComRef<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
  CoText uri, method;
  request->get_Uri(uri.put());
  request->get_Method(method.put());
  auto route = route_address(to_utf8(uri.get()), schemes);
  if (!route || owner.expired()) return S_OK;
  SchemeRequest scheme_request{to_utf8(method.get()), route->second, read_headers(request.get()), {}};
  if (scheme_request.method.empty()) scheme_request.method = "GET";
  ComRef<ICoreWebView2Deferral> deferral;
  if (FAILED(args->GetDeferral(deferral.put())) || !deferral) return S_OK;
  auto pending = std::make_shared<PendingResource>(ComRef<ICoreWebView2WebResourceRequestedEventArgs>::share(args),
                                                   std::move(deferral), environment, owner, loop);
  responder = [pending, loop](SchemeResponse response) {
    if (!pending->claim()) return;
    if (loop.on_loop_thread()) {
      pending->finish(response);
      return;
    }
    // False once the loop has stopped: nothing answers the engine any more, the process ends.
    loop.post([pending, response = std::move(response)] { pending->finish(response); });
  };
  const SchemeHandler& handler = schemes.at(route->first);
  ComRef<IStream> body;
  if (SUCCEEDED(request->get_Content(body.put())) && body) {
    auto read = std::make_shared<BodyRead>(BodyRead{std::move(scheme_request), handler, responder, owner, loop});
    if (read_body_aside(body.get(), read)) return S_OK;
    scheme_request = std::move(read->request);
  }
  handler(std::move(scheme_request), responder);
  return S_OK;
}

}  // namespace

void intercept_schemes(ICoreWebView2* webview, ICoreWebView2Environment* environment,
                       std::map<std::string, SchemeHandler> schemes, LivenessWatch owner,
                       LoopAccess loop) {
  for (const auto& [name, _] : schemes) {
    webview->AddWebResourceRequestedFilter(resource_filter(name).c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  }
  auto shared_environment = ComRef<ICoreWebView2Environment>::share(environment);
  auto handler = WebResourceRequested::make(
      [schemes = std::move(schemes), owner, loop, shared_environment](
          ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) -> HRESULT {
        SchemeResponder responder;
        try {
          return answer_request(args, schemes, owner, loop, shared_environment, responder);
        } catch (const std::exception&) {
          // Nothing leaves a callback of the engine by an exception; the page is told instead.
          if (responder) responder(failure_response("the request could not be handled"));
          return S_OK;
        }
      });
  EventRegistrationToken token;
  webview->add_WebResourceRequested(handler.get(), &token);
}

}  // namespace velquor::platform::win32
