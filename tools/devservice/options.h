#pragma once
// The service's settings, taken from its command line; defaults come from the build.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "release_offer.h"

namespace velquor::devservice {

struct Options {
  std::uint16_t port = 0;                   // 0: any free port, announced on standard output
  std::filesystem::path home;               // generated certificates, keys, packages, request log
  std::filesystem::path signing_key;        // minisign secret key; empty: <home>/update.key
  std::string minisign = "minisign";        // the minisign program
  std::optional<OfferRequest> offer;        // a release to offer from the start
  std::filesystem::path dashboard;          // a page served as /dashboard instead of the built-in one
  std::filesystem::path release_dir;        // or a release folder made by scripts/release
  bool show_help = false;
};

// Reads the arguments after the program name; the error text names the faulty option.
Result<Options, std::string> parse_options(const std::vector<std::string>& args);

// The text printed for --help.
std::string usage_text();

}  // namespace velquor::devservice
