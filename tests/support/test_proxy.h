#pragma once
// A small HTTP proxy on 127.0.0.1 for tests, as an office's proxy would be: CONNECT tunnels and
// absolute-form requests, optionally behind Basic authentication, and a few files of its own (a
// configuration script) for requests in origin form. Every host it is asked for is reached on
// 127.0.0.1, so tests can name servers that no resolver knows. Runs on both build machines.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velquor::test_support {

class TestProxy {
 public:
  // With credentials ("user:password") every proxied request needs them as Basic authentication,
  // else it is answered 407.
  explicit TestProxy(std::string credentials = {});
  ~TestProxy();  // stops and joins
  TestProxy(const TestProxy&) = delete;
  TestProxy& operator=(const TestProxy&) = delete;

  int port() const;
  std::string address() const;  // "127.0.0.1:<port>"

  // Answers GET path (origin form) with body; may be called while running.
  void serve(std::string path, std::string content_type, std::string body);

  int passed() const;                        // requests and tunnels passed on to their server
  int refused() const;                       // 407 answers given
  std::vector<std::string> targets() const;  // "host:port" of each passed request, in order

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace velquor::test_support
