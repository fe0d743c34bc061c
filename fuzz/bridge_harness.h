#pragma once
// The bridge's composition on the headless backend, fed by a fuzz target the way a page feeds it:
// scheme requests to the "ipc" handler and native messages, each answered before the next.
#include <memory>
#include <string>
#include <thread>

#include "platform/headless/headless_backend.h"
#include "runtime/app.h"

namespace velquor::fuzz {

// The run's invoke key: fixed, so that seeds (and mutations of them) pass the key check.
inline constexpr const char* fuzz_invoke_key = "fuzz-invoke-key-0123456789";

class BridgeHarness {
 public:
  // The one application of the process; rebuilt every few thousand inputs so that what pages
  // leave behind (listeners, queued channel data, recorded scripts) does not pile up.
  static BridgeHarness& instance();

  BridgeHarness();
  ~BridgeHarness();
  BridgeHarness(const BridgeHarness&) = delete;
  BridgeHarness& operator=(const BridgeHarness&) = delete;

  // Hands request to the ipc handler of web view "main" on the loop thread; an answer, when one
  // comes at once, must be well-formed (a dropped request gets none).
  void scheme_request(platform::SchemeRequest request);
  // Hands message, posted from page_url, to the web view's native message handler on the loop thread.
  void native_message(const std::string& page_url, std::string message);

 private:
  void start();
  void stop();
  void settle();  // counts the input; rebuilds the application now and then

  platform::HeadlessBackend* backend_ = nullptr;
  std::unique_ptr<runtime::App> app_;
  std::thread loop_;
  platform::SchemeHandler ipc_handler_;
  std::function<void(std::string, std::string)> message_handler_;
  unsigned inputs_ = 0;
};

}  // namespace velquor::fuzz
