#pragma once
// Host parsing of the URL parser: domains (IDNA), IPv4, IPv6 and opaque hosts.
#include <string>
#include <string_view>

#include "base/result.h"

namespace velquor::base {

// Parses the host text of a URL (still percent-encoded) into its serialised form: a lower-case
// ASCII domain, dotted IPv4, "[IPv6]" in shortest form, or (when not_special) an opaque host.
Result<std::string, std::string> parse_host(std::string_view input, bool not_special);

// UTS #46 ToASCII as browsers use it; the error says why the name is refused.
Result<std::string, std::string> domain_to_ascii(std::string_view domain);

}  // namespace velquor::base
