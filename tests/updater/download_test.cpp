// Downloading a package from a real loopback HTTPS server.
#include <atomic>
#include <chrono>
#include <climits>
#include <fstream>
#include <stop_token>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "install_test_support.h"
#include "loopback_updater.h"
#include "updater/download.h"
#include "updater/http_client.h"
#include "support/scripted_server.h"

namespace velquor::updater {
namespace {

using test::read_fixture;
using test_support::TlsServer;

using test::Offered;
using test::update_for;

// Splits an Offered into the updater and update that download_update takes. The default stop token
// has no stop source behind it, so such a download can never be cancelled.
Result<PackageBuffer, UpdaterError> download(const Offered& offered, const ChunkHandler& on_chunk,
                                             const FinishedHandler& on_finished, std::stop_token stop = {}) {
  return download_update(offered.updater, offered.update, on_chunk, on_finished, std::move(stop));
}

// What the handlers saw, in order: "chunk" entries then "finished".
struct Progress {
  std::vector<std::string> events;
  // Gets one entry for each chunk call, nullopt where no usable length was reported, so front() is
  // valid only once a chunk has arrived.
  std::vector<std::optional<std::uint64_t>> lengths;
  std::size_t bytes = 0;
  // The returned handler keeps a pointer to this object, so the Progress must stay in place and
  // outlive the download it is passed to. The same holds for finished().
  ChunkHandler chunk() {
    return [this](std::size_t length, std::optional<std::uint64_t> content_length) {
      events.push_back("chunk");
      lengths.push_back(content_length);
      bytes += length;
    };
  }
  FinishedHandler finished() {
    return [this] { events.push_back("finished"); };
  }
};

// Serves body with a Content-Length header written exactly as given; the body is chunk-framed so
// that the odd header does not confuse the framing.
void serve_with_length_header(httplib::Server& routes, const std::string& path, std::string body,
                              std::string length_header) {
  // The handler runs on a server thread after this function has returned, so it captures the body
  // and the header by value; references to the parameters would dangle.
  routes.Get(path, [=](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Length", length_header);
    res.set_chunked_content_provider("application/octet-stream", [body](size_t, httplib::DataSink& sink) {
      // The whole body goes out in one write and done() closes the chunk framing, which is why the
      // offset argument can be ignored.
      sink.write(body.data(), body.size());
      sink.done();
      return true;
    });
  });
}

TEST(Download, VerifiedPackageAfterChunksThenFinished) {
  TlsServer server;
  const std::string payload = read_fixture("payload.bin");
  std::string accept;
  server.routes().Get("/p", [&](const httplib::Request& req, httplib::Response& res) {
    accept = req.get_header_value("Accept");
    res.set_content(payload, "application/octet-stream");
  });
  server.start();
  Progress progress;
  auto bytes = download(update_for(server.url("/p")), progress.chunk(), progress.finished());
  ASSERT_TRUE(bytes.has_value()) << bytes.error().text();
  EXPECT_EQ(bytes->view(), payload);
  EXPECT_EQ(accept, "application/octet-stream");
  // How the body is split into chunks is not fixed, so the test asks for at least one chunk and
  // the closing entry, and compares the sum of the bytes instead of the number of calls.
  ASSERT_GE(progress.events.size(), 2u);
  EXPECT_EQ(progress.events.back(), "finished");
  EXPECT_EQ(std::count(progress.events.begin(), progress.events.end(), "finished"), 1);
  EXPECT_EQ(progress.bytes, payload.size());
  // set_content announces the body's length, so the very first chunk call must already carry the
  // full size, however few bytes it delivers.
  EXPECT_EQ(progress.lengths.front(), payload.size());
}

TEST(Download, FinishedComesBeforeAFailedVerification) {
  TlsServer server;
  server.routes().Get("/p", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(read_fixture("payload.bin"), "application/octet-stream");
  });
  server.start();
  Progress progress;
  // The body arrives whole, but the signature passed here does not match it. The failure therefore
  // comes after the transfer, once the finished handler has already been called.
  auto bytes = download(update_for(server.url("/p"), "other-key.minisig"), progress.chunk(),
                               progress.finished());
  ASSERT_FALSE(bytes.has_value());
  // Rules out only the transfer kind, since nothing went wrong on the wire; the test leaves the
  // exact verification error open.
  EXPECT_NE(bytes.error().kind, UpdaterErrorKind::http);
  EXPECT_EQ(progress.events.back(), "finished");
}

TEST(Download, EmptyBodyCallsOnlyFinished) {
  TlsServer server;
  server.routes().Get("/p", [](const httplib::Request&, httplib::Response& res) {
    res.status = 200;
    res.set_header("Content-Type", "application/octet-stream");
  });
  server.start();
  Progress progress;
  // An empty package is still verified, so it needs a signature that fits zero bytes. The result
  // is then a success holding an empty buffer, not an error.
  auto bytes = download(update_for(server.url("/p"), "empty.minisig"), progress.chunk(), progress.finished());
  ASSERT_TRUE(bytes.has_value()) << bytes.error().text();
  EXPECT_TRUE(bytes->empty());
  EXPECT_EQ(progress.events, std::vector<std::string>{"finished"});
}

TEST(Download, StatusOutsideSuccessIsANetworkError) {
  TlsServer server;
  server.routes().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("gone", "text/plain");
  });
  // 599 has no registered reason phrase, so it exercises the fallback text that stands where `Not
  // Found` does for 404.
  server.routes().Get("/odd", [](const httplib::Request&, httplib::Response& res) { res.status = 599; });
  server.start();
  Progress progress;
  auto missing = download(update_for(server.url("/missing")), progress.chunk(), progress.finished());
  ASSERT_FALSE(missing.has_value());
  // A refused status has the network kind, while time-outs, dropped transfers and oversized
  // packages have the http kind.
  EXPECT_EQ(missing.error().kind, UpdaterErrorKind::network);
  EXPECT_EQ(missing.error().text(), "`Download request failed with status: 404 Not Found`");
  // The 404 answer has a body, yet neither handler may run: the status is judged before any bytes
  // are passed on, so an error page is not counted as package progress.
  EXPECT_TRUE(progress.events.empty());
  auto odd = download(update_for(server.url("/odd")), progress.chunk(), progress.finished());
  ASSERT_FALSE(odd.has_value());
  // Compares message, which is the bare text; text() in the check above puts the same kind of
  // message in backticks.
  EXPECT_EQ(odd.error().message, "Download request failed with status: 599 <unknown status code>");
}

TEST(Download, CallersAcceptInAnyCaseReplacesTheDefault) {
  TlsServer server;
  std::vector<std::string> accepts;
  server.routes().Get("/p", [&](const httplib::Request& req, httplib::Response& res) {
    // Collects each Accept line of the request, so a default sent beside the caller's own value
    // would show up as a second entry.
    for (std::size_t i = 0; i < req.get_header_value_count("Accept"); ++i) {
      accepts.push_back(req.get_header_value("Accept", i));
    }
    res.set_content(read_fixture("payload.bin"), "application/octet-stream");
  });
  server.start();
  auto update = update_for(server.url("/p"));
  // The odd spelling is the point of the case: header names compare without regard to case, so a
  // lookup for exactly `Accept` would miss this one and add the default as well.
  update.updater.headers.append("aCCept", "application/x-msdownload");
  // Both handlers are left empty here, and the download must work without them.
  ASSERT_TRUE(download(update, {}, {}).has_value());
  EXPECT_EQ(accepts, std::vector<std::string>{"application/x-msdownload"});
}

TEST(Download, ReportsContentLengthAsAnnounced) {
  TlsServer server;
  const std::string payload = read_fixture("payload.bin");
  // Three readings of the header: a leading plus is accepted and gives 1234, a trailing letter
  // makes the whole value unusable, and 536870912 (512 MiB) is reported as it stands although the
  // body is of another size.
  serve_with_length_header(server.routes(), "/plus", payload, "+1234");
  serve_with_length_header(server.routes(), "/letters", payload, "12a");
  serve_with_length_header(server.routes(), "/large", payload, "536870912");
  server.start();
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"/plus", 1234}, {"/letters", std::nullopt}, {"/large", 536870912ull}};
  for (const auto& [path, expected] : cases) {
    Progress progress;
    auto bytes = download(update_for(server.url(path)), progress.chunk(), progress.finished());
    // The announced length is only reported: a body of another length is still the package.
    ASSERT_TRUE(bytes.has_value()) << path << ": " << bytes.error().text();
    EXPECT_EQ(bytes->view(), payload);
    // front() on an empty vector is undefined, so this has to be an ASSERT, which leaves the test,
    // and not an EXPECT.
    ASSERT_FALSE(progress.lengths.empty()) << path;
    EXPECT_EQ(progress.lengths.front(), expected) << path;
  }
}

TEST(Download, PackageOverTheLimitIsRefusedWhileArriving) {
  TlsServer server;
  // Written on a server thread and read by the test, hence atomic.
  std::atomic<bool> served_all = false;
  server.routes().Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
      static const std::string block(64 * 1024, 'x');
      // The cut-off of 64 MiB is 64 times the client's limit of 1 MiB. It keeps the test finite if
      // the limit is not applied, and served_all then records that the client read everything.
      if (offset > 64 * 1024 * 1024) {  // the client gives up long before this
        served_all = true;
        sink.done();
        return true;
      }
      // write returns false once the client has hung up, and passing that on ends the provider.
      return sink.write(block.data(), block.size());
    });
  });
  server.start();
  Progress progress;
  PackageLimits limits;
  limits.max_package_bytes = 1024 * 1024;
  auto update = update_for(server.url("/endless"));
  update.with_limits(limits);
  auto bytes = download(update, progress.chunk(), progress.finished());
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().kind, UpdaterErrorKind::http);
  EXPECT_EQ(bytes.error().message, "the update package is larger than the limit of 1048576 bytes");
  // Bytes that would cross the limit must not reach the chunk handler, so even the running total
  // reported to the caller stays within 1048576.
  EXPECT_LE(progress.bytes, limits.max_package_bytes);
  EXPECT_TRUE(std::find(progress.events.begin(), progress.events.end(), "finished") == progress.events.end());
  EXPECT_FALSE(served_all);
}

// The limit is the largest package taken, announced or only counted: exactly that size is
// downloaded and verified, one byte more is refused.
TEST(Download, PackageOfExactlyTheLimitIsTaken) {
  TlsServer server;
  const std::string payload = read_fixture("payload.bin");
  server.routes().Get("/announced", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(payload, "application/octet-stream");
  });
  server.routes().Get("/counted", [&](const httplib::Request&, httplib::Response& res) {
    // Chunked framing announces no length, so here the client can find out the size only by
    // counting, whereas set_content above lets it judge by the header.
    res.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
      sink.write(payload.data(), payload.size());
      sink.done();
      return true;
    });
  });
  server.start();
  for (const char* path : {"/announced", "/counted"}) {
    // Tries both sides of the boundary: for a payload of n bytes, a limit of n must succeed and a
    // limit of n - 1 must fail, on each of the two paths.
    for (const std::uint64_t limit : {std::uint64_t{payload.size()}, std::uint64_t{payload.size() - 1}}) {
      PackageLimits limits;
      limits.max_package_bytes = limit;
      auto update = update_for(server.url(path));
      update.with_limits(limits);
      Progress progress;
      auto bytes = download(update, progress.chunk(), progress.finished());
      if (limit == payload.size()) {
        ASSERT_TRUE(bytes.has_value()) << path << ": " << bytes.error().text();
        EXPECT_EQ(bytes->view(), payload) << path;
      } else {
        ASSERT_FALSE(bytes.has_value()) << path;
        EXPECT_EQ(bytes.error().message,
                  fmt::format("the update package is larger than the limit of {} bytes", limit)) << path;
      }
    }
  }
}

TEST(Download, StopEndsTheDownloadAtTheNextChunk) {
  TlsServer server;
  server.routes().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
      static const std::string block(1024, 'x');
      // Up to 16 MiB is on offer in blocks of 1 KiB, so the transfer is still running when the
      // third chunk asks for the stop.
      if (offset > 16 * 1024 * 1024) {
        sink.done();
        return true;
      }
      return sink.write(block.data(), block.size());
    });
  });
  server.start();
  std::stop_source stop;
  std::size_t chunks = 0;
  auto bytes = download(
      update_for(server.url("/slow")),
      [&](std::size_t, std::optional<std::uint64_t>) {
        // The stop is requested from inside the handler, while the third chunk is being delivered.
        // The token has to be looked at before the next delivery, so a count of 4 would mean that
        // it was checked too late.
        if (++chunks == 3) stop.request_stop();
      },
      {}, stop.get_token());
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().message, "the request was cancelled");
  EXPECT_EQ(chunks, 3u);
}

TEST(Download, TimeOutIsAnHttpError) {
  // Declared before the server so that it is destroyed after it, because the handler reads it from
  // a server thread.
  std::atomic<bool> released = false;
  TlsServer server;
  server.routes().Get("/p", [&](const httplib::Request&, httplib::Response& res) {
    // Waits in steps of 10 ms, at most 500 of them, so the answer comes after 5 seconds at the
    // latest. That is far beyond the client's 100 ms, and the flag cuts the wait short once the
    // download has returned.
    for (int i = 0; i < 500 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    res.set_content("late", "application/octet-stream");
  });
  server.start();
  auto update = update_for(server.url("/p"));
  update.updater.timeout = std::chrono::milliseconds(100);
  auto bytes = download(update, {}, {});
  // Set before the first ASSERT, since a failing one returns at once and would leave the handler
  // to sit out its full wait.
  released = true;
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().kind, UpdaterErrorKind::http);
}

// Holds a server handler until the test is over (or a minute has passed).
struct Stall {
  std::atomic<bool> released = false;
  void hold() const {
    for (int i = 0; i < 6000 && !released; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~Stall() { released = true; }
};

// A transfer that stops receiving is abandoned after the stall limit with the HTTP kind, whether
// the server stops before its head or in the middle of the body.
TEST(Download, StalledTransferIsAbandoned) {
  Stall stall;
  TlsServer server;
  server.routes().Get("/before-head", [&](const httplib::Request&, httplib::Response& res) {
    stall.hold();
    res.set_content("late", "application/octet-stream");
  });
  server.routes().Get("/mid-body", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream", [&](size_t offset, httplib::DataSink& sink) {
      // The offset counts the body bytes already written. The first call, at 0, sends ten bytes;
      // the next, at 10, holds the connection silent, and returning false then breaks the body off
      // instead of ending it properly.
      if (offset == 0) return sink.write("some bytes", 10);
      stall.hold();
      return false;
    });
  });
  server.start();
  for (const char* path : {"/before-head", "/mid-body"}) {
    auto update = update_for(server.url(path));
    // Shortens the window to 300 ms so that the stall shows quickly. It must stay far below the
    // minute that hold() can last, or the server would answer before the client gives up.
    update.with_client([](HttpClientSettings& settings) {
      settings.ca_pem = test_support::test_ca_pem();
      settings.rate_window = std::chrono::milliseconds(300);
    });
    Progress progress;
    auto bytes = download(update, progress.chunk(), progress.finished());
    ASSERT_FALSE(bytes.has_value()) << path;
    EXPECT_EQ(bytes.error().kind, UpdaterErrorKind::http) << path;
    // Before the head nothing came at all; in the body, a few bytes and then nothing.
    EXPECT_NE(bytes.error().message.find("operation timed out: "), std::string::npos) << bytes.error().message;
    // The window of 300 ms appears in the message as seconds, so this text has to change along
    // with rate_window.
    EXPECT_NE(bytes.error().message.find(" 0.3 seconds"), std::string::npos) << bytes.error().message;
    EXPECT_TRUE(std::find(progress.events.begin(), progress.events.end(), "finished") == progress.events.end());
  }
  // Locals are destroyed in reverse order, so the server goes before stall does. Releasing here
  // lets the held handlers return before the server is torn down.
  stall.released = true;
}

// A transfer that keeps up the rate floor, however slowly, runs past the rate window.
TEST(Download, SlowButMovingTransferIsKept) {
  TlsServer server;
  const std::string payload = read_fixture("payload.bin");
  server.routes().Get("/p", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(payload.size(), "application/octet-stream",
                             [&](size_t offset, size_t length, httplib::DataSink& sink) {
                               std::this_thread::sleep_for(std::chrono::milliseconds(150));
                               // Five bytes every 150 ms make about 33 a second. A window of 500
                               // ms thus sees around 15 bytes where the floor of 10 a second asks
                               // for 5. The min keeps the last write from running past the
                               // payload.
                               return sink.write(payload.data() + offset, std::min<size_t>(length, 5));
                             });
  });
  server.start();
  auto update = update_for(server.url("/p"));
  update.with_client([](HttpClientSettings& settings) {
    settings.ca_pem = test_support::test_ca_pem();
    settings.rate_window = std::chrono::milliseconds(500);  // well under the whole transfer
    settings.min_rate = 10;                                 // it sends about 33 bytes a second
  });
  auto bytes = download(update, {}, {});
  ASSERT_TRUE(bytes.has_value()) << bytes.error().text();
  EXPECT_EQ(bytes->view(), payload);
}

// The certificate authorities are read once for many requests, not again for each: a bundle file
// that is spoiled after the first download does not stop the second.
TEST(Download, TrustStoreIsReadOnceForLaterRequests) {
#ifdef _WIN32
  // GTEST_SKIP returns from the test, so on Windows the rest is compiled but not run.
  GTEST_SKIP() << "Schannel checks certificates against the system's store, which it keeps itself";
#endif
  TlsServer server;
  server.routes().Get("/p", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(read_fixture("payload.bin"), "application/octet-stream");
  });
  server.start();
  ScratchFolder scratch;
  const auto bundle = scratch.path() / "authorities.pem";
  // The temporary stream is closed at the end of the statement, which puts the certificate on disk
  // before the download opens the file.
  std::ofstream(bundle) << test_support::test_ca_pem();
  auto update = update_for(server.url("/p"));
  // Names a file instead of passing the PEM text, because only a file can be changed behind the
  // client's back between the two requests.
  update.with_client([path = bundle.string()](HttpClientSettings& settings) { settings.ca_file = path; });
  auto first = download(update, {}, {});
  ASSERT_TRUE(first.has_value()) << first.error().text();
  std::ofstream(bundle, std::ios::trunc) << "not a certificate\n";
  // A client that opened the bundle again would find no certificate in it and fail the TLS
  // handshake, so success here shows that the authorities were kept from the first request.
  auto second = download(update, {}, {});
  ASSERT_TRUE(second.has_value()) << second.error().text();
}

// A package server that breaks off the first answer part-way and then answers as the case says.
struct ResumeCase {
  const char* name;
  std::string validator_line;  // sent with every full answer
  bool honours_range;          // answers a Range request with the rest (206), else with all (200)
  // Empty means that the first answer gave nothing to resume by; the second request must then
  // carry neither If-Range nor Range.
  std::string if_range;        // what the second request must carry
};

TEST(Download, DroppedTransferResumesAndVerifies) {
  using test_support::ScriptedConnection;
  const std::string payload = read_fixture("payload.bin");
  // Must be smaller than the payload. The literal `20 bytes` and `bytes=20-` in the checks below
  // follow from this value.
  constexpr std::size_t cut = 20;
  // The second request names the validator of the first answer, so that the rest is sent only if
  // the package is unchanged. A weak tag does not promise identical bytes, so joining two parts on
  // it could mix versions, and the client has to start over.
  const ResumeCase cases[] = {
      {"entity tag", "ETag: \"v1\"\r\n", true, "\"v1\""},
      {"modification date", "Last-Modified: Sat, 02 Jan 2027 10:00:00 GMT\r\n", true,
       "Sat, 02 Jan 2027 10:00:00 GMT"},
      {"server ignoring ranges", "ETag: \"v1\"\r\n", false, "\"v1\""},
      {"weak tag: fetched anew", "ETag: W/\"v1\"\r\n", true, ""},
  };
  for (const ResumeCase& c : cases) {
    std::string range, if_range;
    test_support::ScriptedServer server([&](ScriptedConnection& connection, int number) {
      const std::string head = connection.read_head();
      const std::string full_head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(payload.size()) + "\r\n" +
                                    c.validator_line + "\r\n";
      if (number == 1) {
        // The head announces the full length but only 20 bytes follow, which lets the client tell
        // a broken transfer from a complete one.
        connection.send(full_head + payload.substr(0, cut));
        return;  // the connection drops
      }
      range = ScriptedConnection::header(head, "Range");
      if_range = ScriptedConnection::header(head, "If-Range");
      // Sends only the missing part. For a payload of 100 bytes that would be `bytes 20-99/100`
      // with a Content-Length of 80: the last position is inclusive, hence the size minus one.
      if (c.honours_range && !range.empty()) {
        connection.send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(cut) + "-" +
                        std::to_string(payload.size() - 1) + "/" + std::to_string(payload.size()) +
                        "\r\nContent-Length: " + std::to_string(payload.size() - cut) + "\r\n\r\n" +
                        payload.substr(cut));
      } else {
        // Also reached when a Range was sent and ignored. The client must then drop the 20 bytes
        // it holds, because appending this full body to them would spoil the package.
        connection.send(full_head + payload);
      }
    });
    Progress progress;
    auto offered = update_for(server.url("/p"));
    std::vector<std::string> trace;
    offered.updater.trace = [&](std::string_view line) {
      // Other trace lines may come through the same callback, so only those about the download
      // itself are kept and counted.
      if (line.starts_with("download ")) trace.emplace_back(line);
    };
    auto bytes = download(offered, progress.chunk(), progress.finished());
    ASSERT_TRUE(bytes.has_value()) << c.name << ": " << bytes.error().text();
    EXPECT_EQ(bytes->view(), payload) << c.name;
    // The trace says why a second request went out.
    ASSERT_EQ(trace.size(), 1u) << c.name;
    EXPECT_TRUE(trace[0].starts_with("download broke off after 20 bytes (")) << trace[0];
    const char* next = c.if_range.empty() ? "; fetching it anew (attempt 2 of 4)" : "; asking for the rest (attempt 2 of 4)";
    EXPECT_NE(trace[0].find(next), std::string::npos) << trace[0];
    EXPECT_EQ(server.connections(), 2) << c.name;
    EXPECT_EQ(if_range, c.if_range) << c.name;
    EXPECT_EQ(range, c.if_range.empty() ? "" : "bytes=20-") << c.name;
    EXPECT_EQ(progress.events.back(), "finished") << c.name;
  }
}

// A server that drops every answer is asked a few times within the download, then the download
// fails with the last transfer's error.
TEST(Download, TransferThatKeepsDroppingEndsAfterAFewAttempts) {
  using test_support::ScriptedConnection;
  test_support::ScriptedServer server([](ScriptedConnection& connection, int) {
    if (connection.read_head().empty()) return;
    // Announces 1000 bytes and sends ten, on every connection. A request for the rest gets the
    // same broken 200 answer, so no attempt can complete the body.
    connection.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nETag: \"v1\"\r\n\r\nsome bytes");
  });
  auto bytes = download(update_for(server.url("/p")), {}, {});
  ASSERT_FALSE(bytes.has_value());
  EXPECT_EQ(bytes.error().kind, UpdaterErrorKind::http);
  EXPECT_NE(bytes.error().message.find("error reading a body from connection"), std::string::npos)
      << bytes.error().message;
  // The first try counts as an attempt, so the number of connections equals the configured
  // attempts and not one more.
  EXPECT_EQ(server.connections(), PackageLimits{}.download_attempts);
}

TEST(CurlMilliseconds, StaysWithinWhatLibcurlTakes) {
  using std::chrono::milliseconds;
  // libcurl does not take 0 as an immediate time-out but as no limit or its default, so zero and
  // negative durations become the shortest real wait, 1 ms.
  EXPECT_EQ(curl_milliseconds(milliseconds(0)), 1);
  EXPECT_EQ(curl_milliseconds(milliseconds(-5)), 1);
  EXPECT_EQ(curl_milliseconds(milliseconds(250)), 250);
  EXPECT_EQ(curl_milliseconds(milliseconds::max()), LONG_MAX);
  // Above 2^31 - 1 a Windows long is full; elsewhere the value passes unchanged.
  EXPECT_EQ(curl_milliseconds(milliseconds(std::int64_t{1} << 31)),
            static_cast<long>(std::min<std::int64_t>(std::int64_t{1} << 31, LONG_MAX)));
}

TEST(ContentLength, ParsesLikeTheUpdaterReadsIt) {
  // One leading plus is allowed, but no blanks, minus sign or second plus. 18446744073709551615 is
  // the largest 64-bit value; one more must give nullopt and not wrap round to 0. Non-ASCII bytes
  // after a digit spoil the value as well.
  const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
      {"1234", 1234},
      {"+1234", 1234},
      {" 12", std::nullopt},
      {"12a", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-1", std::nullopt},
      {"++1", std::nullopt},
      {"\t12", std::nullopt},
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", std::nullopt},
      {"1\xC3\xA9", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_content_length(text), expected) << text;
}

}  // namespace
}  // namespace velquor::updater
