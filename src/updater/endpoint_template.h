#pragma once
// The placeholders an update endpoint address may carry, and their filling.
#include <string>
#include <string_view>

namespace velquor::updater {

struct TemplateValues {
  std::string current_version;  // already percent-encoded
  std::string target;
  std::string arch;
  std::string bundle_type;
};

// The running version as sent: bytes below 0x20, 0x7F, "+" and bytes from 0x80 become "%XX"
// (upper-case hex), so build metadata survives a query ("1.2.0+build.5" -> "1.2.0%2Bbuild.5").
std::string encode_current_version(std::string_view canonical_version);

// Replaces, each everywhere and in this order, the encoded forms "%7B%7Bcurrent_version%7D%7D",
// "%7B%7Btarget%7D%7D", "%7B%7Barch%7D%7D", "%7B%7Bbundle_type%7D%7D", then the plain forms
// "{{current_version}}", "{{target}}", "{{arch}}", "{{bundle_type}}".
std::string fill_endpoint_template(std::string address, const TemplateValues& values);

}  // namespace velquor::updater
