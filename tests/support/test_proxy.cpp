#include "support/test_proxy.h"

#include <array>
#include <map>
#include <optional>

#include "base/base64.h"
#include "base/mutex.h"
#include "support/loopback_io.h"

namespace velquor::test_support {
namespace {
using asio::ip::tcp;

struct File {
  std::string content_type;
  std::string body;
};

}  // namespace

struct TestProxy::State : LoopbackIo {
  std::string expected_authorization;  // empty: none needed
  mutable Mutex mutex;
  std::map<std::string, File> files GUARDED_BY(mutex);
  int passed GUARDED_BY(mutex) = 0;
  int refused GUARDED_BY(mutex) = 0;
  std::vector<std::string> targets GUARDED_BY(mutex);

  void accept() {
    acceptor.async_accept([this](std::error_code ec, tcp::socket socket) {
      if (ec) return;
      std::make_shared<Connection>(this, std::move(socket))->read_head();
      accept();
    });
  }

  // One client connection: heads are read until one is passed on, then bytes are relayed. Its
  // handlers die with the io_context, before the state around it.
  struct Connection : std::enable_shared_from_this<Connection> {
    State* state;
    tcp::socket client;
    tcp::socket server;
    asio::streambuf buffer;

    Connection(State* s, tcp::socket c) : state(s), client(std::move(c)), server(s->io) {}

    void read_head() {
      asio::async_read_until(client, buffer, "\r\n\r\n",
                             [self = shared_from_this()](std::error_code ec, std::size_t n) {
                               if (!ec) self->handle_head(n);
                             });
    }

    void answer(std::string response, bool keep_open) {
      auto text = std::make_shared<std::string>(std::move(response));
      asio::async_write(client, asio::buffer(*text),
                        [self = shared_from_this(), text, keep_open](std::error_code ec, std::size_t) {
                          if (ec) return;
                          if (keep_open) return self->read_head();
                          std::error_code ignored;
                          self->client.shutdown(tcp::socket::shutdown_both, ignored);
                        });
    }

    void handle_head(std::size_t length) {
      std::string head(asio::buffers_begin(buffer.data()),
                       asio::buffers_begin(buffer.data()) + static_cast<std::ptrdiff_t>(length));
      buffer.consume(length);
      const std::string request_line = head.substr(0, head.find("\r\n"));
      const std::string method = request_line.substr(0, request_line.find(' '));
      std::string target = request_line.substr(method.size() + 1);
      target = target.substr(0, target.find(' '));

      if (target.starts_with("/")) return serve_file(target);
      if (!state->expected_authorization.empty() &&
          !has_header(head, "Proxy-Authorization: " + state->expected_authorization)) {
        {
          MutexLock lock(state->mutex);
          ++state->refused;
        }
        static constexpr std::string_view kPage = "proxy authentication required";
        return answer(
            "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: "
            "Basic realm=\"office\"\r\n"
            "Content-Type: text/plain\r\nContent-Length: " +
                std::to_string(kPage.size()) + "\r\n\r\n" + std::string(kPage),
            true);
      }
      std::string authority;
      std::string forwarded;
      if (method == "CONNECT") {
        authority = target;
      } else {
        // "http://host:port/path" → the origin-form request the server expects
        const auto rest = target.substr(target.find("://") + 3);
        const auto slash = rest.find('/');
        authority = rest.substr(0, slash);
        const std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
        forwarded = method + " " + path + request_line.substr(request_line.rfind(' ')) + "\r\n" +
                    without_proxy_headers(head.substr(head.find("\r\n") + 2));
      }
      const auto colon = authority.rfind(':');
      const std::string port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
      {
        MutexLock lock(state->mutex);
        ++state->passed;
        state->targets.push_back(authority);
      }
      std::error_code ec;
      server.connect(tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(std::stoi(port))), ec);
      if (ec) return answer("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n", false);
      if (method == "CONNECT") {
        auto text = std::make_shared<std::string>("HTTP/1.1 200 Connection established\r\n\r\n");
        asio::async_write(client, asio::buffer(*text),
                          [self = shared_from_this(), text](std::error_code e, std::size_t) {
                            if (!e) self->relay();
                          });
        return;
      }
      auto text = std::make_shared<std::string>(forwarded);
      asio::async_write(server, asio::buffer(*text), [self = shared_from_this(), text](std::error_code e, std::size_t) {
        if (!e) self->relay();
      });
    }

    static bool has_header(const std::string& head, const std::string& line) {
      return head.find("\r\n" + line + "\r\n") != std::string::npos;
    }

    static std::string without_proxy_headers(const std::string& headers) {
      std::string out;
      std::size_t at = 0;
      while (at < headers.size()) {
        const std::size_t end = headers.find("\r\n", at);
        const std::string line = headers.substr(at, end == std::string::npos ? std::string::npos : end + 2 - at);
        if (!line.starts_with("Proxy-")) out += line;
        if (end == std::string::npos) break;
        at = end + 2;
      }
      return out;
    }

    void serve_file(const std::string& path) {
      std::optional<File> file;
      {
        MutexLock lock(state->mutex);
        if (auto found = state->files.find(path); found != state->files.end()) file = found->second;
      }
      if (!file)
        return answer(
            "HTTP/1.1 404 Not Found\r\nContent-Length: "
            "0\r\nConnection: close\r\n\r\n",
            false);
      answer("HTTP/1.1 200 OK\r\nContent-Type: " + file->content_type + "\r\nContent-Length: " +
                 std::to_string(file->body.size()) + "\r\nConnection: close\r\n\r\n" + file->body,
             false);
    }

    // Bytes already read past the head go first, then each way on its own until both ends close.
    void relay() {
      if (buffer.size() > 0) {
        auto pending =
            std::make_shared<std::string>(asio::buffers_begin(buffer.data()), asio::buffers_end(buffer.data()));
        buffer.consume(buffer.size());
        asio::async_write(server, asio::buffer(*pending),
                          [self = shared_from_this(), pending](std::error_code ec, std::size_t) {
                            if (!ec) self->relay();
                          });
        return;
      }
      pump(client, server);
      pump(server, client);
    }

    void pump(tcp::socket& from, tcp::socket& to) {
      auto chunk = std::make_shared<std::array<char, 16384>>();
      from.async_read_some(asio::buffer(*chunk),
                           [self = shared_from_this(), chunk, &from, &to](std::error_code ec, std::size_t n) {
                             if (ec) {
                               std::error_code ignored;
                               to.shutdown(tcp::socket::shutdown_send, ignored);
                               return;
                             }
                             asio::async_write(to, asio::buffer(chunk->data(), n),
                                               [self, chunk, &from, &to](std::error_code e, std::size_t) {
                                                 if (!e) self->pump(from, to);
                                               });
                           });
    }
  };
};

TestProxy::TestProxy(std::string credentials) : state_(std::make_unique<State>()) {
  if (!credentials.empty()) state_->expected_authorization = "Basic " + base::base64_encode(credentials);
  state_->listen();
  state_->accept();
  state_->start();
}

TestProxy::~TestProxy() { state_->stop(); }

int TestProxy::port() const { return state_->port(); }

std::string TestProxy::address() const { return "127.0.0.1:" + std::to_string(port()); }

void TestProxy::serve(std::string path, std::string content_type, std::string body) {
  MutexLock lock(state_->mutex);
  state_->files[std::move(path)] = File{std::move(content_type), std::move(body)};
}

int TestProxy::passed() const {
  MutexLock lock(state_->mutex);
  return state_->passed;
}

int TestProxy::refused() const {
  MutexLock lock(state_->mutex);
  return state_->refused;
}

std::vector<std::string> TestProxy::targets() const {
  MutexLock lock(state_->mutex);
  return state_->targets;
}

}  // namespace velquor::test_support
