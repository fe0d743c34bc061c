#pragma once
// The packaging kind recorded in the executable as a 27-byte marker text.
#include <optional>
#include <string>
#include <string_view>

namespace velquor::modules::core {

// The marker this build holds for the profile's package kind ("nsis" holds
// "__SHELL_BUNDLE_TYPE_VAR_NSS"); an unknown kind gets a marker that names none.
std::string_view bundle_marker_for(std::string_view bundle_type);

// "deb", "rpm", "appimage", "msi" or "nsis" for the five known markers, compared in that order;
// nothing for any other text, a marker of another length included.
std::optional<std::string> bundle_type_from_marker(std::string_view marker);

}  // namespace velquor::modules::core
