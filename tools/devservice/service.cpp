#include "service.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <chrono>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "dashboard_page.h"
#include "port_listeners.h"

namespace velquor::devservice {
namespace {

constexpr const char* json_type = "application/json";

std::string dump(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void answer_error(httplib::Response& response, int status, const std::string& text) {
  response.status = status;
  response.set_content(dump({{"error", text}}), json_type);
}

// A report as the service's exports send it: rows with Arabic text and CRLF line ends, then every
// byte value once, so that a saved copy shows any change of a single byte.
std::string export_report() {
  std::string report = "id,product,quantity\r\n";
  for (int row = 1; row <= 4000; ++row) report += fmt::format("{},منتج رقم {},{}\r\n", row, row, row * 7 % 101);
  for (int byte = 0; byte < 256; ++byte) report += static_cast<char>(byte);
  return report;
}

}  // namespace

// The log path is taken from settings_, not from the parameter, which has already been moved from;
// this relies on settings_ being declared before log_.
DevService::DevService(ServiceSettings settings, const ServerCertificate& certificate)
    : settings_(std::move(settings)),
      server_(certificate.certificate.c_str(), certificate.private_key.c_str()),
      log_(settings_.home / "requests.jsonl") {
  install_routes();
}

Result<std::uint16_t, std::string> DevService::bind(std::uint16_t port) {
  if (!server_.is_valid()) return make_unexpected(std::string("the TLS server could not load its certificate"));
  int bound = port;
  errno = 0;
  if (port == 0) {
    bound = server_.bind_to_any_port("127.0.0.1");
  } else if (!server_.bind_to_port("127.0.0.1", port)) {
    bound = -1;
  }
  if (bound <= 0) {
    const int reason = errno;
    return make_unexpected(reason == 0 ? fmt::format("cannot listen on 127.0.0.1:{}", port)
                                       : fmt::format("cannot listen on 127.0.0.1:{}: {}", port, std::strerror(reason)));
  }
  // The server library binds with SO_REUSEPORT, so that a service restarted on its port binds at
  // once even beside connections of one before it in TIME_WAIT (those of earlier services, which
  // bound so too, refuse a bind without it); but then a second service binds a port one listens
  // on without an error, and the kernel hands each connection to either. Counted after the bind,
  // when two start at once neither runs.
  if (loopback_listeners(static_cast<std::uint16_t>(bound)) > 1) {
    return make_unexpected(fmt::format("cannot listen on 127.0.0.1:{}: another service listens there", bound));
  }
  origin_ = fmt::format("https://127.0.0.1:{}", bound);
  return static_cast<std::uint16_t>(bound);
}

Result<nlohmann::ordered_json, std::string> DevService::offer(const OfferRequest& request) {
  PublishSettings publish{settings_.home, settings_.signing_key, settings_.minisign, origin_};
  MutexLock lock(offer_mutex_);
  auto release = publish_release(request, publish);
  if (!release) return make_unexpected(release.error());
  packages_[release->package_name] = settings_.home / "packages" / release->package_name;
  current_ = std::move(*release);
  return current_->answer;
}

Result<nlohmann::ordered_json, std::string> DevService::offer_release_folder(const std::filesystem::path& folder) {
  auto release = read_release_folder(folder, origin_);
  if (!release) return make_unexpected(release.error());
  MutexLock lock(offer_mutex_);
  for (const auto& name : release->packages) packages_[name] = folder / name;
  current_ = PublishedRelease{release->answer, {}};
  return current_->answer;
}

void DevService::reset() {
  {
    MutexLock lock(offer_mutex_);
    current_.reset();
  }
  log_.clear();
}

bool DevService::listen() { return server_.listen_after_bind(); }

bool DevService::running() const { return server_.is_running(); }

void DevService::stop() { server_.stop(); }

void DevService::install_routes() {
  // Control traffic stays out of the log, so polling it does not bury what the program sent.
  server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
    if (request.path.rfind("/__control/", 0) != 0) log_.record(request);
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server_.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("/dashboard");
  });
  server_.Get("/dashboard", [this](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    if (settings_.dashboard.empty()) {
      auto page = dashboard_page();
      response.set_content(page.data(), page.size(), "text/html; charset=utf-8");
      return;
    }
    std::ifstream in(settings_.dashboard, std::ios::binary);
    std::ostringstream page;
    page << in.rdbuf();
    response.set_content(page.str(), "text/html; charset=utf-8");
  });
  // What a hostile dashboard uses against the program: a redirect to wherever it names (the
  // shell's own pages among them) and a file served for download; and a report to export.
  server_.Get("/__test/redirect", [](const httplib::Request& request, httplib::Response& response) {
    response.status = 302;
    response.set_header("Location", request.get_param_value("to"));
    response.set_header("Cache-Control", "no-store");
  });
  server_.Get("/__test/download", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Disposition", "attachment; filename=\"velquor-download.txt\"");
    response.set_content("written by a page\n", "application/octet-stream");
  });
  server_.Get("/__test/export", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Disposition", "attachment; filename=\"sales-report.csv\"");
    response.set_header("Cache-Control", "no-store");
    response.set_content(export_report(), "text/csv");
  });
  // A document whose connection breaks once its start has arrived (a network dropping part-way).
  server_.Get("/__test/cut", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_content_provider(
        64 * 1024, "text/html; charset=utf-8", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset > 0) {
            // The start has been shown by now; then the rest never comes.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return false;
          }
          std::string start =
              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>cut part-way</title></head><body>"
              "<p>The start of a report whose connection broke.</p>";
          start += "<p>" + std::string(8 * 1024, 'x') + "</p>";
          sink.write(start.data(), start.size());
          return true;
        });
  });
  server_.Get("/api/public/desktop-update", [this](const httplib::Request&, httplib::Response& response) {
    answer_update_check(response);
  });
  server_.Get(R"(/packages/([^/]+))", [this](const httplib::Request& request, httplib::Response& response) {
    serve_package(request.matches[1], response);
  });

  server_.Post("/__control/offer", [this](const httplib::Request& request, httplib::Response& response) {
    handle_offer(request, response);
  });
  server_.Post("/__control/reset", [this](const httplib::Request&, httplib::Response& response) {
    reset();
    response.set_content(dump({{"reset", true}}), json_type);
  });
  server_.Get("/__control/requests", [this](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_content(dump(log_.entries()), json_type);
  });

  server_.set_error_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.body.empty()) {
      response.set_content(fmt::format("HTTP status {}\n", response.status), "text/plain; charset=utf-8");
    }
  });
}

void DevService::answer_update_check(httplib::Response& response) {
  MutexLock lock(offer_mutex_);
  response.set_header("Cache-Control", "no-store");
  if (!current_) {
    response.status = 204;
    return;
  }
  response.set_content(dump(current_->answer), json_type);
}

void DevService::serve_package(const std::string& name, httplib::Response& response) {
  std::filesystem::path file;
  {
    MutexLock lock(offer_mutex_);
    auto found = packages_.find(name);
    if (found == packages_.end()) {
      response.status = 404;
      return;
    }
    file = found->second;
  }
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (!in) {
    response.status = 404;
    return;
  }
  response.set_content(bytes.str(), "application/octet-stream");
}

void DevService::handle_offer(const httplib::Request& request, httplib::Response& response) {
  auto parsed = offer_from_json(request.body);
  // Input that does not parse is the caller's error and gives 400; a failure while publishing
  // gives 500. offer() takes offer_mutex_ itself, so this handler must not hold it.
  if (!parsed) return answer_error(response, 400, parsed.error());
  auto answer = offer(*parsed);
  if (!answer) return answer_error(response, 500, answer.error());
  response.set_content(dump({{"offered", *answer}}), json_type);
}

}  // namespace velquor::devservice
