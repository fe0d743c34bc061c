#pragma once
// The HTTPS service on 127.0.0.1: dashboard page, update endpoint, packages, control endpoints.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <map>
#include <optional>
#include <string>

#include <httplib.h>

#include "base/mutex.h"
#include "base/result.h"
#include "certificates.h"
#include "release_folder.h"
#include "release_offer.h"
#include "release_publisher.h"
#include "request_log.h"

namespace velquor::devservice {

struct ServiceSettings {
  std::filesystem::path home;         // absolute dev home
  std::filesystem::path signing_key;  // passwordless minisign secret key
  std::string minisign;               // program used to sign
  std::filesystem::path dashboard;    // served as /dashboard when set
};

class DevService {
 public:
  DevService(ServiceSettings settings, const ServerCertificate& certificate);

  // Binds 127.0.0.1:port (0: a free port) and returns the port; no other address is ever bound.
  Result<std::uint16_t, std::string> bind(std::uint16_t port);
  // Publishes a release for the update endpoint to offer; needs bind() first for package URLs.
  Result<nlohmann::ordered_json, std::string> offer(const OfferRequest& request);
  // Offers the release of a folder made by scripts/release, its packages served from there;
  // needs bind() first.
  Result<nlohmann::ordered_json, std::string> offer_release_folder(const std::filesystem::path& folder);
  // Back to answering 204 and an empty request log.
  void reset();
  // Serves until stop(); false when the server could not run.
  bool listen();
  // True once listen() has entered its loop, until it ends.
  bool running() const;
  // Ends listen(); safe from any thread, but has no effect before running() is true.
  void stop();

 private:
  void install_routes();
  void answer_update_check(httplib::Response& response);
  void serve_package(const std::string& name, httplib::Response& response);
  void handle_offer(const httplib::Request& request, httplib::Response& response);

  ServiceSettings settings_;
  httplib::SSLServer server_;
  RequestLog log_;
  std::string origin_;

  Mutex offer_mutex_;  // held while publishing
  std::optional<PublishedRelease> current_ GUARDED_BY(offer_mutex_);
  // The only files served: name under /packages/ -> file, all offered in this run.
  std::map<std::string, std::filesystem::path> packages_ GUARDED_BY(offer_mutex_);
};

}  // namespace velquor::devservice
