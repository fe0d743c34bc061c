// Path text under both conventions: the Windows one a page sees on the shell's production
// platform, and the POSIX one of the Linux build.
#include <gtest/gtest.h>

#include "modules/core/bundle_type.h"
#include "modules/core/path_text.h"

namespace velquor::modules::core {
namespace {

constexpr auto win = PathStyle::windows;
constexpr auto posix = PathStyle::posix;

// Each row carries its own style, so one table can hold both conventions.
struct TextCase {
  PathStyle style;
  std::string input;
  std::string expected;
};

// A ".." removes the name before it and stays when there is none: in "..\a\..\..\b" the first
// inner ".." cancels "a" and the second is kept, giving "..\..\b". It cannot climb above a root or
// a share. A trailing separator is kept, an empty result becomes ".", and a backslash is an
// ordinary character under POSIX.
TEST(PathText, Normalize) {
  const TextCase cases[] = {
      {win, "C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
      {win, "C:/a//b/", "C:\\a\\b\\"},
      {win, "\\\\server\\share\\a\\..\\..", "\\\\server\\share\\"},
      {win, "..\\a\\..\\..\\b", "..\\..\\b"},
      {win, "", "."},
      {win, "a\\..", "."},
      {posix, "/foo/bar//baz/asdf/quux/..", "/foo/bar/baz/asdf"},
      {posix, "/../a", "/a"},
      {posix, "a\\b", "a\\b"},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize(c.input, c.style), c.expected) << c.input;
}

// A Windows path needs both a drive and a root, or a share: "\a" lacks the drive and "C:a" lacks
// the root.
TEST(PathText, IsAbsolute) {
  const std::pair<std::string, bool> windows_cases[] = {
      {"C:\\a", true}, {"c:/a", true}, {"\\\\srv\\share\\x", true}, {"\\a", false},
      {"C:a", false},  {"a\\b", false}, {"/a", false},
  };
  for (const auto& [path, absolute] : windows_cases) EXPECT_EQ(is_absolute(path, win), absolute) << path;
  EXPECT_TRUE(is_absolute("/a", posix));
  EXPECT_FALSE(is_absolute("C:\\a", posix));
}

TEST(PathText, JoinAndResolve) {
  // The empty part is skipped, and the rest is normalized after joining: "C:\a\b\..\c" becomes
  // "C:\a\c".
  EXPECT_EQ(join({"C:\\a", "b", "", "..\\c"}, win), "C:\\a\\c");
  EXPECT_EQ(join({"", ""}, win), ".");
  EXPECT_EQ(join({"/a", "b/", "c"}, posix), "/a/b/c");
  // Unlike normalize, resolve drops the trailing separator.
  EXPECT_EQ(resolve("C:\\work", {"a", "..\\b\\"}, win), "C:\\work\\b");
  EXPECT_EQ(resolve("C:\\work", {"D:\\x", "y"}, win), "D:\\x\\y");
  // A part with a root but no drive replaces the folders and keeps the base's drive.
  EXPECT_EQ(resolve("C:\\work", {"\\top"}, win), "C:\\top");
  EXPECT_EQ(resolve("/work", {"a", "/b", "c"}, posix), "/b/c");
  EXPECT_EQ(push("C:\\base", "logs\\x.txt", win), "C:\\base\\logs\\x.txt");
}

TEST(PathText, PartsAndTheirErrors) {
  EXPECT_EQ(*dirname("C:\\a\\b.txt", win), "C:\\a");
  // A trailing separator does not count as an empty last part, so the parent is that of "b".
  EXPECT_EQ(*dirname("C:/a/b/", win), "C:\\a");
  EXPECT_EQ(dirname("C:\\", win).error().text, "path does not have a parent");
  EXPECT_EQ(dirname("/", posix).error().text, "path does not have a parent");
  EXPECT_EQ(*extname("C:\\a\\b.tar.gz", win), "gz");
  // The leading dot belongs to the name; an extension needs a name before its dot.
  EXPECT_EQ(extname("C:\\a\\.profile", win).error().text, "path does not have an extension");
  EXPECT_EQ(extname("C:\\a\\b", win).error().text, "path does not have an extension");
  EXPECT_EQ(*basename("C:\\a\\b.txt", win, std::nullopt), "b.txt");
  EXPECT_EQ(*basename("C:\\a\\b.txt", win, std::string(".txt")), "b");
  // A suffix that is the whole name is not removed, so the result does not become empty.
  EXPECT_EQ(*basename("/a/.txt", posix, std::string(".txt")), ".txt");
  EXPECT_EQ(basename("C:\\a\\..", win, std::nullopt).error().text, "path does not have a basename");
  EXPECT_EQ(basename("/", posix, std::nullopt).error().text, "path does not have a basename");
}

TEST(BundleType, Markers) {
  EXPECT_EQ(bundle_type_from_marker(bundle_marker_for("nsis")), "nsis");
  EXPECT_EQ(bundle_marker_for("nsis"), "__SHELL_BUNDLE_TYPE_VAR_NSS");
  EXPECT_EQ(bundle_type_from_marker("__SHELL_BUNDLE_TYPE_VAR_APP"), "appimage");
  // The marker must match as a whole; a known marker with one more letter gives no type.
  EXPECT_FALSE(bundle_type_from_marker("__SHELL_BUNDLE_TYPE_VAR_NSSX"));
  EXPECT_FALSE(bundle_type_from_marker("__SHELL_BUNDLE_TYPE_VAR_XYZ"));
  EXPECT_FALSE(bundle_type_from_marker(bundle_marker_for("zip")));
}

}  // namespace
}  // namespace velquor::modules::core
