/*
 * Works on paths purely as text, without touching the file system. split_path breaks a path into
 * prefix, root flag, parts and trailing separator, and render_path puts it together again with the
 * style's own separator. Most operations split, change the parts and render, while join and push
 * work on the text itself. Being text only, ".." is folded without regard to symbolic links.
 */
#include "modules/core/path_text.h"

#include <cctype>

namespace velquor::modules::core {
namespace {

// In posix style a backslash is an ordinary character of a name.
bool is_separator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::windows && c == '\\');
}

std::string_view separator(PathStyle style) { return style == PathStyle::windows ? "\\" : "/"; }

// Reads one part from text at pos up to the next separator; pos ends on that separator.
std::string_view next_part(std::string_view text, std::size_t& pos, PathStyle style) {
  std::size_t start = pos;
  while (pos < text.size() && !is_separator(text[pos], style)) ++pos;
  return text.substr(start, pos - start);
}

// The Windows prefix of path ("C:" or "\\server\share") and how many characters it takes.
std::pair<std::string, std::size_t> windows_prefix(std::string_view path) {
  constexpr PathStyle style = PathStyle::windows;
  // The third character must not be a separator, so "///a" is a rooted path and not a server name.
  if (path.size() >= 3 && is_separator(path[0], style) && is_separator(path[1], style) &&
      !is_separator(path[2], style)) {
    std::size_t pos = 2;
    // Written with backslashes whatever the input used: "//server/share/x" gives the prefix
    // "\\server\share" and length 14.
    std::string prefix = "\\\\" + std::string(next_part(path, pos, style));
    if (pos < path.size()) {
      ++pos;
      if (auto share = next_part(path, pos, style); !share.empty()) prefix += "\\" + std::string(share);
    }
    return {prefix, pos};
  }
  // The cast is required, as std::isalpha is undefined for negative char values.
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':') {
    return {std::string(path.substr(0, 2)), 2};
  }
  return {{}, 0};
}

// The last part when it names a file or folder (not ".", "..", a root or nothing).
std::optional<std::string> file_name(std::string_view path, PathStyle style) {
  auto split = split_path(path, style);
  if (split.parts.empty()) return std::nullopt;
  const auto& last = split.parts.back();
  if (last == "." || last == "..") return std::nullopt;
  return last;
}

}  // namespace

PathStyle path_style_for(std::string_view separator) {
  return separator == "\\" ? PathStyle::windows : PathStyle::posix;
}

PathParts split_path(std::string_view path, PathStyle style) {
  PathParts result;
  std::size_t pos = 0;
  if (style == PathStyle::windows) {
    auto [prefix, length] = windows_prefix(path);
    result.prefix = std::move(prefix);
    pos = length;
    // A UNC share is always rooted.
    if (result.prefix.starts_with("\\\\")) result.has_root = true;
  }
  if (pos < path.size() && is_separator(path[pos], style)) result.has_root = true;
  while (pos < path.size()) {
    if (is_separator(path[pos], style)) {
      ++pos;
      continue;
    }
    auto part = next_part(path, pos, style);
    // A "." is kept only at the very start of a relative path: "./a" has the parts "." and "a",
    // while "a/./b" has "a" and "b".
    const bool leading = result.parts.empty() && !result.has_root && result.prefix.empty();
    if (part == "." && !leading) continue;
    result.parts.emplace_back(part);
  }
  // For a bare root the separator counts as the root and not as a trailing one, so rendering does
  // not double it.
  result.trailing_separator =
      !result.parts.empty() && !path.empty() && is_separator(path.back(), style);
  return result;
}

std::string render_path(const PathParts& path, PathStyle style) {
  std::string text = path.prefix;
  if (path.has_root) text += separator(style);
  for (std::size_t i = 0; i < path.parts.size(); ++i) {
    if (i > 0) text += separator(style);
    text += path.parts[i];
  }
  if (path.trailing_separator && !path.parts.empty()) text += separator(style);
  return text;
}

bool is_absolute(std::string_view path, PathStyle style) {
  auto split = split_path(path, style);
  // Windows needs both: "C:a" has no root and "\a" has no drive, so neither is absolute.
  if (style == PathStyle::windows) return !split.prefix.empty() && split.has_root;
  return split.has_root;
}

std::string normalize(std::string_view path, PathStyle style) {
  auto split = split_path(path, style);
  std::vector<std::string> folded;
  for (auto& part : split.parts) {
    if (part == ".") continue;
    if (part == "..") {
      // A ".." removes the part before it, is dropped at a root and is otherwise kept: "a/../../b"
      // becomes "../b" and "/../a" becomes "/a".
      if (!folded.empty() && folded.back() != "..") {
        folded.pop_back();
      } else if (!split.has_root) {
        folded.push_back(part);
      }
      continue;
    }
    folded.push_back(std::move(part));
  }
  split.parts = std::move(folded);
  // Nothing left of a relative path means the current folder, so "a/.." gives ".".
  if (split.parts.empty() && !split.has_root && split.prefix.empty()) return ".";
  return render_path(split, style);
}

std::string join(const std::vector<std::string>& paths, PathStyle style) {
  std::string joined;
  for (const auto& path : paths) {
    if (path.empty()) continue;
    // A later absolute path does not start over as it does in push: "a" and "/b" give "a//b",
    // normalized to "a/b".
    if (!joined.empty()) joined += separator(style);
    joined += path;
  }
  return joined.empty() ? "." : normalize(joined, style);
}

std::string push(std::string_view base, std::string_view path, PathStyle style) {
  if (is_absolute(path, style)) return std::string(path);
  auto split = split_path(path, style);
  if (!split.prefix.empty()) return std::string(path);  // "C:a": another drive's own folder
  // Reached only in Windows style, by a path with a root but no drive. It keeps the drive of base:
  // "\x" pushed on "C:\a" gives "C:\x".
  if (split.has_root) return split_path(base, style).prefix + std::string(path);
  std::string result(base);
  if (!result.empty() && !is_separator(result.back(), style)) result += separator(style);
  return result + std::string(path);
}

std::string resolve(std::string_view base, const std::vector<std::string>& paths, PathStyle style) {
  std::string current(base);
  // Applies the paths from left to right and normalizes once at the end: "/a" with "b" and "../c"
  // becomes "/a/b/../c", then "/a/c".
  for (const auto& path : paths) {
    if (!path.empty()) current = push(current, path, style);
  }
  auto split = split_path(normalize(current, style), style);
  split.trailing_separator = false;
  return render_path(split, style);
}

Result<std::string, runtime::ShellError> dirname(std::string_view path, PathStyle style) {
  auto split = split_path(path, style);
  // A root, a bare prefix or an empty path has no parent. A single relative name does, and its
  // parent is the empty text.
  if (split.parts.empty()) return make_unexpected(runtime::ShellError::no_parent());
  split.parts.pop_back();
  split.trailing_separator = false;
  return render_path(split, style);
}

Result<std::string, runtime::ShellError> extname(std::string_view path, PathStyle style) {
  auto name = file_name(path, style);
  // A path without a file name is treated like a name without a dot, so both give the same error.
  const auto dot = name ? name->rfind('.') : std::string::npos;
  // A name that only starts with a dot (".profile") has no extension.
  if (dot == std::string::npos || dot == 0) return make_unexpected(runtime::ShellError::no_extension());
  // Only the last extension counts: "a.tar.gz" gives "gz", and "a." gives an empty text, not an
  // error.
  return name->substr(dot + 1);
}

Result<std::string, runtime::ShellError> basename(std::string_view path, PathStyle style,
                                                  const std::optional<std::string>& ext) {
  auto name = file_name(path, style);
  if (!name) return make_unexpected(runtime::ShellError::no_basename());
  // The name must be longer than ext, so that stripping never leaves it empty: ".txt" with ext
  // ".txt" stays whole. The match is plain text, so "a.txt" with ext "txt" gives "a.".
  if (ext && !ext->empty() && name->size() > ext->size() && name->ends_with(*ext)) {
    name->resize(name->size() - ext->size());
  }
  return *name;
}

}  // namespace velquor::modules::core
