#ifndef _WIN32
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/mutex.h"
#include "os/folders.h"
#include "os/piped_child.h"
#include "updater/transport_frames.h"
#include "updater/update_transport.h"

namespace velquor::updater {
namespace {

constexpr const char* kFetchProgramName = "velquor-fetch";
// How long a transport that broke off its connection may take to end before it is killed.
constexpr auto kEndingGrace = std::chrono::seconds(1);

struct ChosenProgram {
  Mutex mutex;
  std::optional<std::filesystem::path> path GUARDED_BY(mutex);
};

ChosenProgram& chosen() {
  static auto* made = new ChosenProgram;
  return *made;
}

// The transport beside this executable, never one that anything outside the program names.
Result<std::string, std::string> fetch_program() {
  {
    ChosenProgram& store = chosen();
    MutexLock lock(store.mutex);
    if (store.path) return store.path->string();
  }
  auto executable = os::executable_path();
  if (!executable) {
    return make_unexpected(fmt::format("cannot start update transport {}: {}", kFetchProgramName, executable.error()));
  }
  return (executable->parent_path() / kFetchProgramName).string();
}

// Bundle files the client has named, read at their first use: a transport lives for one request,
// and the program keeps what a long-lived client keeps, so a bundle is read once per run.
constexpr std::uintmax_t kMaxKeptBundleBytes = 16 * 1024 * 1024;

struct KeptBundles {
  Mutex mutex;
  std::map<std::string, std::string> texts GUARDED_BY(mutex);
};

// The settings to send: a named bundle as its text, read once. One that cannot be read (or is
// implausibly large) stays a name, for libcurl to say what is wrong with it.
HttpClientSettings with_kept_bundle(HttpClientSettings settings) {
  if (!settings.ca_file || settings.ca_pem) return settings;
  static auto* kept = new KeptBundles;
  MutexLock lock(kept->mutex);
  auto found = kept->texts.find(*settings.ca_file);
  if (found == kept->texts.end()) {
    std::error_code error;
    const auto size = std::filesystem::file_size(*settings.ca_file, error);
    if (error || size == 0 || size > kMaxKeptBundleBytes) return settings;
    std::ifstream in(*settings.ca_file, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in.good() && !in.eof()) return settings;
    found = kept->texts.emplace(*settings.ca_file, std::move(text)).first;
  }
  settings.ca_pem = found->second;
  settings.ca_file.reset();
  return settings;
}

using Outcome = Result<HttpResponseHead, std::string>;

// One request's conversation with its transport, from the request to the end frame. Whatever
// ends it early (a stop, a reader's error, a frame out of bounds) kills the transport first.
class TransportSession {
 public:
  TransportSession(os::PipedChild& child, const os::SharedRegion* shared, const HttpClientSettings& settings,
                   const HttpBodyReader& reader, const std::stop_token& stop)
      : child_(child), shared_(shared), settings_(settings), reader_(reader), stop_(stop) {}

  Outcome run(const std::string& request) {
    frame_limit_ = kFrameSlack + request.size();
    if (!child_.write(frame_header(FrameKind::request, request.size()) + request)) return ended_early();
    for (;;) {
      char header[kFrameHeaderBytes];
      if (auto broken = receive(header, sizeof header)) return std::move(*broken);
      const auto frame = read_frame_header(std::string_view(header, sizeof header));
      if (!frame) return fail("update transport sent a frame of no known kind");
      if (frame->length > frame_limit_) {
        return fail(fmt::format("update transport sent a frame of {} bytes, over its limit of {} bytes", frame->length,
                                frame_limit_));
      }
      // One buffer for every frame: a package arrives in chunks of up to a MiB each.
      payload_.resize(frame->length);
      if (auto broken = receive(payload_.data(), payload_.size())) return std::move(*broken);
      if (auto outcome = take(frame->kind, payload_)) return std::move(*outcome);
    }
  }

 private:
  // Nothing while the request goes on, else how it ended.
  std::optional<Outcome> take(FrameKind kind, const std::string& payload) {
    switch (kind) {
      case FrameKind::route: {
        auto report = decode_route(payload);
        if (!report) return fail("update transport sent an unreadable route");
        if (settings_.report_route) settings_.report_route(report->host, report->route);
        return std::nullopt;
      }
      case FrameKind::head: {
        auto head = decode_head(payload);
        if (!head) return fail("update transport sent an unreadable head");
        auto wanted = ask_reader([&] { return reader_.on_head ? reader_.on_head(*head) : Result<bool, std::string>(true); });
        if (!wanted) return fail(std::move(wanted.error()));
        if (!child_.write(frame_header(FrameKind::answer, 1) + (*wanted ? '\1' : '\0'))) return ended_early();
        return std::nullopt;
      }
      case FrameKind::chunk:
        return hand_over(payload);
      case FrameKind::shared_chunk: {
        const auto chunk = decode_shared_chunk(payload);
        if (!chunk || !shared_) return fail("update transport named body bytes outside its shared region");
        // It waits for the slot that could not be given back: it is gone, or can never go on.
        if (slot_unreturned_) return fail("update transport could not be given back a slot of its shared region");
        if (auto outcome = hand_over(std::string_view(shared_->data() + chunk->slot * kSharedSlotBytes, chunk->length))) {
          return outcome;
        }
        // The slot is the transport's again once its bytes are the reader's. A transport that has
        // sent its last chunk may have ended already: what it sent before it did tells how.
        if (!child_.write(frame_header(FrameKind::slot_free, 1) + static_cast<char>(chunk->slot))) slot_unreturned_ = true;
        return std::nullopt;
      }
      case FrameKind::end_head: {
        auto head = decode_head(payload);
        if (!head) return fail("update transport sent an unreadable head");
        child_.kill();  // it has nothing left to say
        return Outcome(std::move(*head));
      }
      case FrameKind::end_error:
        child_.kill();
        return Outcome(make_unexpected(payload));
      case FrameKind::request:
      case FrameKind::answer:
      case FrameKind::slot_free:
        break;
    }
    return fail("update transport sent a frame of no known kind");
  }

  // Body bytes to the reader, who copies what it keeps before it returns.
  std::optional<Outcome> hand_over(std::string_view body) {
    if (!reader_.on_chunk) return std::nullopt;
    auto accepted = ask_reader([&]() -> Result<bool, std::string> {
      auto taken = reader_.on_chunk(body);
      if (!taken) return make_unexpected(std::move(taken.error()));
      return true;
    });
    if (!accepted) return fail(std::move(accepted.error()));
    return std::nullopt;
  }

  // The reader's answer; what it throws is its error text, as in the transport's own process.
  template <class Ask>
  Result<bool, std::string> ask_reader(Ask&& ask) {
    try {
      return ask();
    } catch (const std::exception& e) {
      return make_unexpected(std::string(e.what()));
    }
  }

  // Nothing when all size bytes arrived, else how the request ended.
  std::optional<Outcome> receive(char* data, std::size_t size) {
    switch (child_.read(data, size)) {
      case os::PipedChild::Read::done:
        if (stop_.stop_requested()) return fail(std::string(kRequestCancelled));
        return std::nullopt;
      case os::PipedChild::Read::woken:
        return fail(std::string(kRequestCancelled));
      case os::PipedChild::Read::ended:
        return ended_early();
      case os::PipedChild::Read::failed:
        break;
    }
    return fail(fmt::format("update transport could not be read: {}", std::strerror(errno)));
  }

  Outcome fail(std::string text) {
    child_.kill();
    return make_unexpected(std::move(text));
  }

  Outcome ended_early() {
    std::string status = child_.wait(kEndingGrace);
    if (status.empty()) status = "exit status 0";
    return make_unexpected(fmt::format("update transport ended unexpectedly ({})", status));
  }

  os::PipedChild& child_;
  const os::SharedRegion* shared_;
  const HttpClientSettings& settings_;
  const HttpBodyReader& reader_;
  const std::stop_token& stop_;
  std::size_t frame_limit_ = kFrameSlack;
  bool slot_unreturned_ = false;
  std::string payload_;
};

}  // namespace

Result<HttpResponseHead, std::string> transport_get(const HttpClient& client, std::string_view url,
                                                    const HeaderMap& headers, const HttpBodyReader& reader,
                                                    std::stop_token stop) {
  if (stop.stop_requested()) return make_unexpected(std::string(kRequestCancelled));
  auto program = fetch_program();
  if (!program) return make_unexpected(std::move(program.error()));
  // Without the region (the system refused it) the body comes through the connection.
  auto shared = os::SharedRegion::create(kSharedRegionBytes);
  const os::SharedRegion* region = shared ? &*shared : nullptr;
  auto child = os::PipedChild::start(*program, region);
  if (!child) return make_unexpected(fmt::format("cannot start update transport {}: {}", *program, std::strerror(child.error())));
  // Declared after the child: a stop that comes while the callback is being removed still finds it.
  std::stop_callback wake_on_stop(stop, [&child] { (*child)->wake(); });
  TransportSession session(**child, region, client.settings(), reader, stop);
  return session.run(encode_request(with_kept_bundle(client.settings()), url, headers));
}

void use_fetch_program(std::filesystem::path program) {
  ChosenProgram& store = chosen();
  MutexLock lock(store.mutex);
  store.path = std::move(program);
}

}  // namespace velquor::updater
#endif
