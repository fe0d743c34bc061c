/*
 * Carries a failure through the updater as a kind that code can test and a message that people
 * read. Errors with varying detail are built with of(), those with a fixed text by the function
 * named after their kind, and text() gives the form for display.
 */
#pragma once
// The updater's one error type: a kind and its display text. Fixed texts are written here once.
#include <string>
#include <utility>

namespace velquor::updater {

enum class UpdaterErrorKind {
  no_endpoints,
  io,
  json,
  no_valid_release,
  no_extract_path,
  url_invalid,
  // Downloading uses this kind when the transfer itself fails, and network when an answer arrives
  // with a status outside 200-299.
  http,
  platform_missing,
  fallback_platforms_missing,
  network,
  signature_invalid,
  base64_invalid,
  signature_not_text,
  archive_invalid,
  binary_missing_in_archive,
  installer_format_invalid,
  header_invalid,
  header_value_invalid,
  header_name_invalid,
  insecure_endpoint,
  signed_version_differs,
  signed_version_missing,
  shell,
};

// The functions below fill the fields by position, so kind has to stay before message.
struct UpdaterError {
  UpdaterErrorKind kind;
  std::string message;

  // What a page sees: the message, with a network message wrapped in back-quotes.
  std::string text() const {
    // A 404 during a download therefore shows as "`Download request failed with status: 404 Not
    // Found`", while message itself stays without the quotes.
    return kind == UpdaterErrorKind::network ? "`" + message + "`" : message;
  }
  // Compares the kind and the unwrapped message, so two errors of one kind with different details
  // are not equal.
  bool operator==(const UpdaterError&) const = default;

  static UpdaterError of(UpdaterErrorKind kind, std::string message) {
    return {kind, std::move(message)};
  }
  static UpdaterError no_endpoints() {
    return {UpdaterErrorKind::no_endpoints, "Updater does not have any endpoints set."};
  }
  static UpdaterError no_valid_release() {
    return {UpdaterErrorKind::no_valid_release, "Could not fetch a valid release JSON from the remote"};
  }
  static UpdaterError no_extract_path() {
    return {UpdaterErrorKind::no_extract_path, "Failed to determine updater package extract path."};
  }
  static UpdaterError binary_missing_in_archive() {
    return {UpdaterErrorKind::binary_missing_in_archive,
            "binary for the current target not found in the archive"};
  }
  static UpdaterError installer_format_invalid() {
    return {UpdaterErrorKind::installer_format_invalid, "invalid updater binary format"};
  }
  static UpdaterError header_name_invalid() {
    return {UpdaterErrorKind::header_name_invalid, "invalid HTTP header name"};
  }
  static UpdaterError header_value_invalid() {
    return {UpdaterErrorKind::header_value_invalid, "failed to parse header value"};
  }
  static UpdaterError insecure_endpoint() {
    return {UpdaterErrorKind::insecure_endpoint,
            "The configured updater endpoint must use a secure protocol like `https`."};
  }
};

}  // namespace velquor::updater
