#pragma once
// Turns an offer into files under <home>/packages and the JSON the update endpoint answers.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "release_offer.h"

namespace velquor::devservice {

struct PublishSettings {
  std::filesystem::path home;         // absolute dev home
  std::filesystem::path signing_key;  // passwordless minisign secret key
  std::string minisign;               // program used to sign
  std::string origin;                 // e.g. "https://127.0.0.1:47321", prefix of package URLs
};

struct PublishedRelease {
  nlohmann::ordered_json answer;  // body of the update endpoint's 200 answer
  std::string package_name;       // served at /packages/<package_name>
};

// Every platform key an answer in static form carries: the Windows keys the program looks up
// and the Linux ones its Linux build looks up, all naming the same package.
const std::vector<std::string>& platform_keys();

// Writes the package and its minisign signature (made by the minisign program with the dev key)
// and builds the answer. A tampered offer signs other bytes than the package.
Result<PublishedRelease, std::string> publish_release(const OfferRequest& offer,
                                                      const PublishSettings& settings);

}  // namespace velquor::devservice
