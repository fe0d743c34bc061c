#pragma once
// The Content-Type the local asset scheme gives an embedded asset.
#include <optional>
#include <string>
#include <string_view>

namespace velquor::shell {

// ".svg" keys by extension; otherwise the file signature, falling back to the extension when the
// signature says nothing or only "text/plain".
std::string asset_content_type(std::string_view key, std::string_view bytes);

// The type recognised from the leading bytes, or nothing.
std::optional<std::string> type_by_signature(std::string_view bytes);

// The type for the text after the key's last "." ("application/octet-stream" without one).
std::string type_by_extension(std::string_view key);

}  // namespace velquor::shell
