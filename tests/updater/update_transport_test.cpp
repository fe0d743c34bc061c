// The update transport (velquor-fetch) as a process of its own: one that cannot start, dies, is
// stopped or is told to stop reading ends the request with a clear error, and never lingers.
// Requests through it that behave are the rest of the updater's tests.
#include "updater/update_transport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "install_test_support.h"
#include "support/scripted_server.h"
#include "support/test_proxy.h"
#include "updater/http_client.h"

namespace velquor::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::ScriptedConnection;
using test_support::ScriptedServer;
using test_support::TestProxy;
using Clock = std::chrono::steady_clock;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// This process's children that run the transport, zombies included.
std::vector<pid_t> transports() {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (comm) state ppid ...": comm may hold spaces, not a ")" followed by a space.
    const std::string stat = read_text(entry.path() / "stat");
    const auto close = stat.rfind(") ");
    if (close == std::string::npos || stat.find("(velquor-fetch)") == std::string::npos) continue;
    if (std::stol(stat.substr(close + 4)) == getpid()) found.push_back(std::stoi(name));
  }
  return found;
}

HttpClient client(HttpClientSettings settings = {}) { return HttpClient::build(std::move(settings)).value(); }

// A body that goes on for a minute at a few KiB a second: well above the rate floor.
void trickle_body(ScriptedConnection& c) {
  if (c.read_head().empty() || !c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n")) return;
  const std::string piece(512, 'x');
  for (int i = 0; i < 600 && c.send(piece) && c.pause(100ms); ++i) {
  }
}

// The build's own transport again after a case that named another.
class UpdateTransport : public ::testing::Test {
 protected:
  ~UpdateTransport() override { use_fetch_program(VELQUOR_FETCH_PROGRAM); }
};

// A transport that cannot be started, or that breaks the conversation, is said as such and gone.
TEST_F(UpdateTransport, BrokenTransportIsAClearError) {
  ScratchFolder scratch;
  const auto script = [&](const char* name, const std::string& body, mode_t mode) {
    const fs::path path = scratch.path() / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), mode);
    return path;
  };
  struct Case {
    fs::path program;
    std::string error;
  };
  const Case cases[] = {
      {scratch.path() / "missing", "cannot start update transport " + (scratch.path() / "missing").string() +
                                       ": No such file or directory"},
      {script("not-executable", "exit 0", 0644),
       "cannot start update transport " + (scratch.path() / "not-executable").string() + ": Permission denied"},
      {script("exits", "exit 3", 0755), "update transport ended unexpectedly (exit status 3)"},
      {script("hangs-up", "exec 0<&- 1>&-; sleep 30", 0755), "update transport ended unexpectedly (signal 9)"},
      {script("huge-frame", "printf '\\005\\377\\377\\377\\377'; sleep 30", 0755),
       "update transport sent a frame of 4294967295 bytes, over its limit of"},
      {script("unknown-kind", "printf '\\077\\000\\000\\000\\000'; sleep 30", 0755),
       "update transport sent a frame of no known kind"},
      {script("unreadable-head", "printf '\\004\\000\\000\\000\\001x'; sleep 30", 0755),
       "update transport sent an unreadable head"},
      // Body bytes in a slot the shared region does not have, or past the end of one.
      {script("third-slot", "printf '\\010\\000\\000\\000\\005\\002\\000\\000\\000\\001'; sleep 30", 0755),
       "update transport named body bytes outside its shared region"},
      {script("slot-overrun", "printf '\\010\\000\\000\\000\\005\\001\\000\\020\\000\\001'; sleep 30", 0755),
       "update transport named body bytes outside its shared region"},
      // One that stops hearing the program after its first slot never gets the second back.
      {script("deaf-after-a-slot",
              "exec python3 -c 'import socket, time\n"
              "s = socket.socket(fileno=1)\n"
              "s.sendall(bytes([8, 0, 0, 0, 5, 0, 0, 0, 0, 1]))\n"
              "time.sleep(0.5)\n"
              "s.shutdown(socket.SHUT_RD)\n"
              "s.sendall(bytes([8, 0, 0, 0, 5, 1, 0, 0, 0, 1]))\n"
              "time.sleep(0.5)\n"
              "s.sendall(bytes([8, 0, 0, 0, 5, 0, 0, 0, 0, 1]))\n"
              "time.sleep(30)'",
              0755),
       "update transport could not be given back a slot of its shared region"},
  };
  for (const Case& c : cases) {
    use_fetch_program(c.program);
    const auto started = Clock::now();
    auto head = client().get("http://127.0.0.1:9/", {}, {});
    ASSERT_FALSE(head.has_value()) << c.program;
    EXPECT_TRUE(head.error().starts_with(c.error)) << head.error();
    EXPECT_LT(Clock::now() - started, 10s) << c.program;
    EXPECT_TRUE(transports().empty()) << c.program;
  }
}

// A transport that dies, a stop and a reader's error each end the request under way at once, and
// the transport is reaped.
TEST_F(UpdateTransport, RequestUnderWayEndsWithItsTransport) {
  struct Case {
    const char* name;
    std::function<Result<void, std::string>(std::stop_source&)> on_first_chunk;
    std::string error;
  };
  const Case cases[] = {
      {"killed",
       [](std::stop_source&) -> Result<void, std::string> {
         for (pid_t pid : transports()) kill(pid, SIGKILL);
         return {};
       },
       "update transport ended unexpectedly (signal 9)"},
      {"stopped",
       [](std::stop_source& stop) -> Result<void, std::string> {
         std::thread([stop]() mutable {
           std::this_thread::sleep_for(100ms);
           stop.request_stop();
         }).detach();
         return {};
       },
       "the request was cancelled"},
      {"reader refusing", [](std::stop_source&) -> Result<void, std::string> { return make_unexpected(std::string("enough")); },
       "enough"},
  };
  for (const Case& c : cases) {
    std::atomic<bool> server_saw_the_end = false;
    ScriptedServer server([&](ScriptedConnection& connection, int) {
      trickle_body(connection);
      server_saw_the_end = true;
    });
    std::stop_source stop;
    int chunks = 0;
    HttpBodyReader reader;
    reader.on_chunk = [&](std::string_view) -> Result<void, std::string> {
      if (++chunks > 1) return {};
      EXPECT_EQ(transports().size(), 1u) << c.name;
      return c.on_first_chunk(stop);
    };
    const auto started = Clock::now();
    auto head = client().get(server.url("/package"), {}, reader, stop.get_token());
    ASSERT_FALSE(head.has_value()) << c.name;
    EXPECT_EQ(head.error(), c.error) << c.name;
    EXPECT_LT(Clock::now() - started, 10s) << c.name;
    EXPECT_TRUE(transports().empty()) << c.name;
    // The connection went with the transport.
    for (int i = 0; i < 100 && !server_saw_the_end; ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(server_saw_the_end) << c.name;
  }
}

// The system's proxy resolver, which the transport runs for a request that names no proxy, ends
// with a transport that is stopped while it waits for it.
TEST_F(UpdateTransport, ProxyResolverEndsWithItsTransport) {
  ScratchFolder scratch;
  const fs::path started = scratch.path() / "resolver.pid";
  std::ofstream(scratch.path() / "proxy") << "#!/bin/sh\necho $$ > " << started.string() << ".new\nmv "
                                          << started.string() << ".new " << started.string() << "\nexec sleep 30\n";
  fs::permissions(scratch.path() / "proxy", fs::perms::owner_all);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (scratch.path().string() + ":" + path).c_str(), 1);
  std::stop_source stop;
  std::thread stopper([&] {
    for (int i = 0; i < 200 && !fs::exists(started); ++i) std::this_thread::sleep_for(50ms);
    stop.request_stop();
  });
  auto head = client().get("http://127.0.0.1:9/", {}, {}, stop.get_token());
  stopper.join();
  setenv("PATH", path.c_str(), 1);
  ASSERT_FALSE(head.has_value());
  EXPECT_EQ(head.error(), "the request was cancelled");
  const pid_t resolver = std::stoi(read_text(started));
  // Gone, or a zombie where nothing reaps orphans.
  const std::string stat = read_text(fs::path("/proc") / std::to_string(resolver) / "stat");
  EXPECT_TRUE(stat.empty() || stat.find(") Z ") != std::string::npos) << stat;
}

// Body bytes travel in batches, but a lone chunk is not held back for company: the server sends
// the rest only once the reader has seen the first byte (or gives up waiting after 10 s).
TEST_F(UpdateTransport, LoneChunkReachesTheReaderWithoutCompany) {
  std::atomic<bool> first_seen = false;
  bool seen_before_the_rest = false;
  ScriptedServer server([&](ScriptedConnection& c, int) {
    if (c.read_head().empty() || !c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nx")) return;
    for (int i = 0; i < 200 && !first_seen; ++i) c.pause(50ms);
    seen_before_the_rest = first_seen;
    c.send("y");
  });
  std::string body;
  HttpBodyReader reader;
  reader.on_chunk = [&](std::string_view chunk) -> Result<void, std::string> {
    body.append(chunk);
    first_seen = true;
    return {};
  };
  auto head = client().get(server.url("/"), {}, reader);
  ASSERT_TRUE(head.has_value()) << head.error();
  server.stop();
  EXPECT_EQ(body, "xy");
  EXPECT_TRUE(seen_before_the_rest);
}

// The proxy's credentials reach the transport through the pipe alone, never its command line or
// environment, which other users' processes may read.
TEST_F(UpdateTransport, ProxyCredentialsStayOutOfTheTransportsArguments) {
  TestProxy proxy("office:w1nter-pass");
  ScriptedServer server([](ScriptedConnection& c, int) {
    if (!c.read_head().empty()) c.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  HttpClientSettings settings;
  settings.proxy = "http://office:w1nter-pass@" + proxy.address();
  std::vector<std::string> seen;
  HttpBodyReader reader;
  reader.on_head = [&](const HttpResponseHead&) -> Result<bool, std::string> {
    for (pid_t pid : transports()) {
      const fs::path folder = fs::path("/proc") / std::to_string(pid);
      seen.push_back(read_text(folder / "cmdline") + read_text(folder / "environ"));
    }
    return true;
  };
  auto head = client(settings).get(server.url("/"), {}, reader);
  ASSERT_TRUE(head.has_value()) << head.error();
  EXPECT_TRUE(transports().empty());
  EXPECT_EQ(proxy.passed(), 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("velquor-fetch"), std::string::npos);
  EXPECT_EQ(seen[0].find("w1nter-pass"), std::string::npos);
}

}  // namespace
}  // namespace velquor::updater
