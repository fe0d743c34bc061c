/*
 * Translates packaging kinds to marker texts and back through one table, so both directions follow
 * the same pairs. A kind outside the table gets unknown_marker, which the way back turns into
 * nothing.
 */
#include "modules/core/bundle_type.h"

#include <array>
#include <utility>

namespace velquor::modules::core {
namespace {

constexpr std::size_t marker_length = 27;

constexpr std::array<std::pair<std::string_view, std::string_view>, 5> known_markers{{
    {"__SHELL_BUNDLE_TYPE_VAR_DEB", "deb"},
    {"__SHELL_BUNDLE_TYPE_VAR_RPM", "rpm"},
    {"__SHELL_BUNDLE_TYPE_VAR_APP", "appimage"},
    {"__SHELL_BUNDLE_TYPE_VAR_MSI", "msi"},
    {"__SHELL_BUNDLE_TYPE_VAR_NSS", "nsis"},
}};

// As long as the known markers but absent from their table, so it passes the length test and then
// matches no entry.
constexpr std::string_view unknown_marker = "__SHELL_BUNDLE_TYPE_VAR_UNK";

}  // namespace

std::string_view bundle_marker_for(std::string_view bundle_type) {
  for (const auto& [marker, kind] : known_markers) {
    if (kind == bundle_type) return marker;
  }
  return unknown_marker;
}

std::optional<std::string> bundle_type_from_marker(std::string_view marker) {
  if (marker.size() != marker_length) return std::nullopt;
  for (const auto& [known, kind] : known_markers) {
    if (marker == known) return std::string(kind);
  }
  return std::nullopt;
}

}  // namespace velquor::modules::core
