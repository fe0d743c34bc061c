#pragma once
// Path text in one of the two conventions a page can see: Windows ("\" and "/" both separate,
// drive and UNC prefixes) or POSIX ("/"). Pure text work: nothing here touches the file system.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "runtime/shell_error.h"

namespace velquor::modules::core {

enum class PathStyle { windows, posix };

// The style whose separator is separator ("\\" is Windows, anything else POSIX).
PathStyle path_style_for(std::string_view separator);

// A path split into its prefix ("C:", "\\server\share"), root and parts.
struct PathParts {
  std::string prefix;
  bool has_root = false;
  std::vector<std::string> parts;  // "." dropped except a leading one; ".." kept
  bool trailing_separator = false;
};

PathParts split_path(std::string_view path, PathStyle style);
std::string render_path(const PathParts& path, PathStyle style);

// Windows: a prefix and a root ("C:\a", "\\server\share\a"); POSIX: a leading "/".
bool is_absolute(std::string_view path, PathStyle style);
// Collapses separators, drops ".", folds ".." into its parent where there is one; a trailing
// separator stays; the empty result is ".".
std::string normalize(std::string_view path, PathStyle style);
// The non-empty paths joined with the separator, then normalized; nothing to join gives ".".
std::string join(const std::vector<std::string>& paths, PathStyle style);
// Pushes each path onto base in turn (an absolute one replaces what came before, a rooted
// Windows path keeps the drive), then normalizes without a trailing separator.
std::string resolve(std::string_view base, const std::vector<std::string>& paths, PathStyle style);
// base with path pushed onto it (the result is not normalized).
std::string push(std::string_view base, std::string_view path, PathStyle style);
// The path without its last part: "path does not have a parent" for a root or empty path.
Result<std::string, runtime::ShellError> dirname(std::string_view path, PathStyle style);
// The file name's extension without its dot: "path does not have an extension" when none.
Result<std::string, runtime::ShellError> extname(std::string_view path, PathStyle style);
// The file name, with ext cut from its end when given and shorter than the name: "path does
// not have a basename" when the path ends in "..", a root or nothing.
Result<std::string, runtime::ShellError> basename(std::string_view path, PathStyle style,
                                                  const std::optional<std::string>& ext);

}  // namespace velquor::modules::core
