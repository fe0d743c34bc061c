// The HTTP client against servers that try to hold it or swell it: heads and bodies that
// trickle, lengths over the limit, codings nobody asked for. Each must end within its bound.
#include "updater/http_client.h"

#include <gtest/gtest.h>

#include <chrono>

#include "hostile_answers.h"
#include "loopback_updater.h"
#include "support/scripted_server.h"
#include "updater/download.h"

namespace velquor::updater {
namespace {

using namespace std::chrono_literals;
using test::read_fixture;
using test::update_for;
using test_support::ScriptedConnection;
using test_support::ScriptedServer;
using Clock = std::chrono::steady_clock;

test::Offered bounded_update(const std::string& url) {
  auto offered = update_for(url);
  offered.with_client(test::bounded_client);
  offered.with_limits(test::bounded_limits());
  return offered;
}

// What a download against one hostile server saw.
struct Outcome {
  Result<PackageBuffer, UpdaterError> bytes;
  std::size_t delivered = 0;  // body bytes handed to the chunk handler
  Clock::duration taken;
};

Outcome download_from(const ScriptedServer& server) {
  const auto offered = bounded_update(server.url("/package"));
  std::size_t delivered = 0;
  const auto started = Clock::now();
  auto bytes = download_update(offered.updater, offered.update,
                               [&](std::size_t length, std::optional<std::uint64_t>) { delivered += length; }, {});
  return {std::move(bytes), delivered, Clock::now() - started};
}

// Each hostile answer ends with an HTTP error within its bound; the generous time bound shows
// "ended, not held", not a speed.
TEST(HttpClientBounds, HostileAnswersEndWithinTheirBounds) {
  for (const test::HostileAnswer& hostile : test::hostile_answers()) {
    ScriptedServer server([&](ScriptedConnection& c, int) {
      if (!c.read_head().empty()) hostile.answer(c);
    });
    const Outcome outcome = download_from(server);
    ASSERT_FALSE(outcome.bytes.has_value()) << hostile.name;
    EXPECT_EQ(outcome.bytes.error().kind, UpdaterErrorKind::http) << hostile.name;
    EXPECT_NE(outcome.bytes.error().message.find(hostile.error_part), std::string::npos)
        << hostile.name << ": " << outcome.bytes.error().message;
    EXPECT_LE(outcome.delivered, hostile.max_delivered) << hostile.name;
    EXPECT_LT(outcome.taken, 30s) << hostile.name;
  }
}

// A content coding the client did not offer is not undone: the body is the bytes sent, counted as
// they came, and the signature check then refuses it.
TEST(HttpClientBounds, ContentCodingNotAskedForArrivesAsSent) {
  const std::string gzip_body = read_fixture("zeros-4mib.gz");
  std::string accept_encoding = "unset";
  ScriptedServer server([&](ScriptedConnection& c, int) {
    const std::string head = c.read_head();
    accept_encoding = ScriptedConnection::header(head, "Accept-Encoding");
    c.send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(gzip_body.size()) +
           "\r\n\r\n" + gzip_body);
  });
  const Outcome outcome = download_from(server);
  ASSERT_FALSE(outcome.bytes.has_value());
  EXPECT_EQ(outcome.bytes.error().kind, UpdaterErrorKind::signature_invalid) << outcome.bytes.error().message;
  EXPECT_EQ(outcome.delivered, gzip_body.size());
  EXPECT_EQ(accept_encoding, "");
}

// A head over the client's bound ends the request even when it arrives fast.
TEST(HttpClientBounds, EndlessHeadIsRefused) {
  ScriptedServer server([](ScriptedConnection& c, int) {
    if (c.read_head().empty() || !c.send("HTTP/1.1 200 OK\r\n")) return;
    const std::string line = "X-Filler: " + std::string(1000, 'x') + "\r\n";
    for (int i = 0; i < 1024 && c.send(line); ++i) {
    }
  });
  const Outcome outcome = download_from(server);
  ASSERT_FALSE(outcome.bytes.has_value());
  EXPECT_NE(outcome.bytes.error().message.find("the answer's head is longer than 262144 bytes"), std::string::npos)
      << outcome.bytes.error().message;
  EXPECT_EQ(outcome.delivered, 0u);
}

}  // namespace
}  // namespace velquor::updater
