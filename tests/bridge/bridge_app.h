#pragma once
// A real application on the headless backend, spoken to the way a page would: scheme requests
// with headers and bodies in, HTTP answers out; native messages in, reply scripts out.
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/headless/headless_backend.h"
#include "runtime/app.h"

namespace velquor::bridge::testing {

// Pages as the engine reports them.
inline constexpr const char* local_page = "http://shell.localhost/";
inline constexpr const char* remote_page = "https://velquor.example/dashboard";
// Granted to remote pages of remote_page's origin alone; it runs plugin:test|echo.
inline constexpr const char* remote_echo = "plugin:test|echo|remote";

class BridgeApp : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  const std::string& invoke_key() const { return invoke_key_; }
  runtime::AppHandle app() const { return app_->handle(); }
  platform::HeadlessBackend& backend() { return *backend_; }

  // The bridge headers a page sends, from origin; override or drop entries per test.
  platform::HeaderList page_headers(const std::string& origin = local_page) const;
  // A POST to the ipc scheme of web view "main" for command (percent-encoded as the page does).
  std::shared_future<platform::SchemeResponse> post(const std::string& command, platform::HeaderList headers,
                                                    std::string body = {}, std::string method = "POST");
  // Waits for the answer (fails the test after a few seconds).
  platform::SchemeResponse answer(const std::string& command, const std::string& origin = local_page,
                                  std::string body = "{}");
  // Posts a native message from page_url; returns the scripts evaluated from then on once
  // `count` of them have arrived.
  std::vector<std::string> message(const std::string& text, const std::string& page_url,
                                   std::size_t count = 1);
  // A message in the transport script's form.
  std::string message_text(const std::string& cmd, const std::string& payload_json,
                           bool custom_protocol_blocked = false) const;
  // Scripts evaluated in "main" after the first `from`, waiting for `count` of them.
  std::vector<std::string> scripts_after(std::size_t from, std::size_t count);
  std::size_t script_count() { return backend_->scripts("main").size(); }

 private:
  platform::HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<runtime::App> app_;
  std::thread loop_;
  std::string invoke_key_;
};

// The header value of name in response, or "" when absent.
std::string header(const platform::SchemeResponse& response, const std::string& name);

}  // namespace velquor::bridge::testing
