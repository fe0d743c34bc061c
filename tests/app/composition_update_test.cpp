// The composition with an HTTPS update server (the build machine's OpenSSL test server: not in the
// Windows build): the window opens whether or not it answers, and a hanging check ends with 0.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "app/composition.h"
#include "base/base64.h"
#include "os/process.h"
#include "support/shell_app.h"
#include "support/tls_server.h"

namespace velquor::test_support {
namespace {

using namespace std::chrono_literals;

std::string fixture_text(const char* name) {
  std::ifstream in(std::string(VELQUOR_SOURCE_DIR) + "/tests/updater/data/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The main window does not wait on the update endpoint: it opens while the first automatic check
// is held by an endpoint that does not answer, and when nothing listens at the endpoint at all.
TEST(Composition, WindowOpensWhetherOrNotTheUpdateEndpointAnswers) {
  const auto data = std::filesystem::temp_directory_path() / ("velquor-composition-" + std::to_string(::getpid()));
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);  // the update trace goes here
  TlsServer server;
  auto arrived = std::make_shared<std::promise<void>>();
  auto once = std::make_shared<std::once_flag>();
  server.routes().Get("/check", [arrived, once](const httplib::Request&, httplib::Response&) {
    std::call_once(*once, [&] { arrived->set_value(); });
    std::this_thread::sleep_for(3s);
  });
  server.start();
  for (const std::string& endpoint : {server.url("/check"), std::string("https://127.0.0.1:1/check")}) {
    ShellAppSettings settings;
    settings.updater_config = {{"endpoints", {endpoint}}, {"pubkey", base::base64_encode(fixture_text("key.pub"))}};
    settings.updater_options.configure_client = [](updater::HttpClientSettings& client) { client.ca_pem = test_ca_pem(); };
    settings.background_update = true;
    ShellApp shell(std::move(settings));
    ASSERT_TRUE(shell.started()) << shell.error();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!shell.backend().window_state("main") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(shell.backend().window_state("main").has_value()) << endpoint;
  }
  EXPECT_EQ(arrived->get_future().wait_for(10s), std::future_status::ready);
  std::filesystem::remove_all(data);
}

// The page starts an update check against an endpoint that never answers; the user closes the
// window meanwhile. The program ends as main() ends it, with the loop's status.
[[noreturn]] void close_while_checking() {
  TlsServer server;
  auto arrived = std::make_shared<std::promise<void>>();
  auto once = std::make_shared<std::once_flag>();
  server.routes().Get("/check", [arrived, once](const httplib::Request&, httplib::Response&) {
    std::call_once(*once, [&] { arrived->set_value(); });
    std::this_thread::sleep_for(120s);
  });
  server.start();
  ShellAppSettings settings;
  settings.updater_config = {{"endpoints", {server.url("/check")}}, {"pubkey", base::base64_encode(fixture_text("key.pub"))}};
  settings.updater_options.configure_client = [](updater::HttpClientSettings& client) { client.ca_pem = test_ca_pem(); };
  ShellApp shell(std::move(settings));
  if (!shell.started()) os::exit_now(90);
  auto pending = shell.send("plugin:updater|check");
  if (arrived->get_future().wait_for(30s) != std::future_status::ready) os::exit_now(91);
  shell.backend().send_window_event({platform::WindowEventKind::close_requested, "main"});
  const int status = shell.join();
  std::fflush(nullptr);
  os::exit_now(pending.wait_for(0s) == std::future_status::ready ? 92 : status);
}

TEST(Composition, ClosingWhileAnUpdateCheckRunsEndsWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(close_while_checking(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velquor::test_support
