#pragma once
// Reading typed fields out of JSON values, with the JSON reader's wording for wrong types.
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "base/result.h"

namespace velquor::updater {

// "invalid type: string \"x\", expected a boolean"
std::string invalid_type_text(const Json& value, std::string_view expected);
// "missing field `pubkey`"
std::string missing_field_text(std::string_view field);
// "duplicate field `installMode`"
std::string duplicate_field_text(std::string_view field);

Result<bool, std::string> read_bool(const Json& value);
Result<std::string, std::string> read_string(const Json& value);
Result<std::vector<std::string>, std::string> read_string_list(const Json& value);

}  // namespace velquor::updater
