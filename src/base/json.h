#pragma once
// JSON values keep the order of their members: answers are handed on exactly as received.
#include <nlohmann/json.hpp>

namespace velquor {

using Json = nlohmann::ordered_json;

}  // namespace velquor
