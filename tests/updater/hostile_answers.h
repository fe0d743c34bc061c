/*
 * Builds a table of misbehaving answers for a download client, together with the client settings
 * and package limits that make each one end quickly. A test plays one entry per server through its
 * answer function, then looks for error_part in the resulting error and holds the body bytes
 * delivered to max_delivered. The sending loops stop when a send or pause returns false, so a
 * client that hangs up ends them early, and a fixed count ends them otherwise. The error texts
 * repeat numbers set in bounded_client and bounded_limits, so these must change together.
 */
#pragma once
// Answers of a hostile package server, each written after the request's head has been read. The
// bounds they are held to are a window of 300 ms at a floor of 1 KiB a second and packages of
// 1 MiB (bounded_limits, bounded_client).
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "loopback_updater.h"
#include "support/scripted_server.h"
#include "updater/http_client.h"
#include "updater/package_limits.h"

namespace velquor::updater::test {

using test_support::ScriptedConnection;

struct HostileAnswer {
  const char* name;
  std::function<void(ScriptedConnection&)> answer;
  const char* error_part;     // found in the error text
  std::size_t max_delivered;  // body bytes the client may take before it ends
};

inline void bounded_client(HttpClientSettings& settings) {
  settings.rate_window = std::chrono::milliseconds(300);
  settings.min_rate = 1024;
}

inline PackageLimits bounded_limits() {
  PackageLimits limits;
  limits.max_package_bytes = 1024 * 1024;
  return limits;
}

inline std::vector<HostileAnswer> hostile_answers() {
  using namespace std::chrono_literals;
  const std::string gzip_body = read_fixture("zeros-4mib.gz");
  // Adds the blank line that ends the head, so each entry in lines must bring its own line ending.
  const auto send_head = [](ScriptedConnection& c, const std::string& lines) {
    return c.send("HTTP/1.1 200 OK\r\n" + lines + "\r\n");
  };
  const std::string block(64 * 1024, 'x');
  return {
      {"head trickling one header line at a time",
       [](ScriptedConnection& c) {
         if (!c.send("HTTP/1.1 200 OK\r\n")) return;
         for (int i = 0; i < 600 && c.send("X-Wait: " + std::to_string(i) + "\r\n") && c.pause(100ms); ++i) {
         }
       },
       "operation timed out", 0},
      {"body trickling one byte at a time",
       [send_head](ScriptedConnection& c) {
         if (!send_head(c, "Content-Length: 100000\r\n")) return;
         // One byte every 100 ms is about 10 a second against a floor of 1024, and the 600 rounds
         // are also the most that could be delivered.
         for (int i = 0; i < 600 && c.send("x") && c.pause(100ms); ++i) {
         }
       },
       "under the floor of 1024 bytes a second", 600},
      {"package without a length that never ends",
       [send_head, block](ScriptedConnection& c) {
         if (!send_head(c, "Connection: close\r\n")) return;
         for (int i = 0; i < 1024 && c.send(block); ++i) {
         }
       },
       "the update package is larger than the limit of 1048576 bytes", 1024 * 1024},
      {"package announcing more than the limit",
       [send_head, block](ScriptedConnection& c) {
         // Announces 4 GiB, so the client can refuse on the head alone and no body byte may be
         // delivered.
         if (!send_head(c, "Content-Length: 4294967296\r\n")) return;
         for (int i = 0; i < 1024 && c.send(block); ++i) {
         }
       },
       "the update package is larger than the limit of 1048576 bytes", 0},
      {"transfer coding never asked for",
       [send_head, gzip_body](ScriptedConnection& c) {
         if (send_head(c, "Transfer-Encoding: gzip\r\nConnection: close\r\n")) c.send(gzip_body);
       },
       "the answer's transfer coding `gzip` was not asked for", 0},
      {"compressed and chunked transfer coding",
       [send_head, gzip_body](ScriptedConnection& c) {
         if (!send_head(c, "Transfer-Encoding: gzip, chunked\r\n")) return;
         char size[32];
         // Chunk framing by hand: the size in hexadecimal, the data, then a chunk of size 0 to end
         // the body.
         std::snprintf(size, sizeof size, "%zx\r\n", gzip_body.size());
         c.send(size + gzip_body + "\r\n0\r\n\r\n");
       },
       "the answer's transfer coding `gzip` was not asked for", 0},
  };
}

}  // namespace velquor::updater::test
