#pragma once
// An offered release, as the check found it: what the page is shown and what the download and the
// installation need to know about the release itself. How to fetch and install it is the
// Updater's (updater.h).
#include <optional>
#include <string>

#include "base/json.h"
#include "base/rfc3339.h"

namespace velquor::updater {

// The raw answer came from the network: it is moved along, and handed to the page, never copied.
struct Update {
  std::string current_version;  // canonical text of the running version
  std::string version;          // canonical text of the offered version ("v1.2.0" becomes "1.2.0")
  std::optional<base::DateTime> date;
  std::optional<std::string> body;  // release notes
  Json raw_json;                    // the endpoint's answer exactly as received
  std::string download_url;
  std::string signature;  // base64 of the minisign signature file
  std::string target;     // the platform value the check used ({{target}})
};

}  // namespace velquor::updater
