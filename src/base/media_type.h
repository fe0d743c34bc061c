#pragma once
// Media types ("type/subtype; name=value") as the MIME sniffing standard parses them.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace velquor::base {

struct MediaType {
  std::string type;     // lower case
  std::string subtype;  // lower case
  std::vector<std::pair<std::string, std::string>> parameters;  // names lower case

  std::string essence() const { return type + "/" + subtype; }
};

// Nothing when the text is not a parseable media type.
std::optional<MediaType> parse_media_type(std::string_view text);

}  // namespace velquor::base
