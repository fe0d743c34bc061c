/*
 * Checks the splitting of a Windows command line as pure text, and then that quoting an argument
 * is the inverse of that splitting.
 */
#include <gtest/gtest.h>

#include "os/shell_execute.h"

namespace velquor::os {
namespace {

using Args = std::vector<std::string>;

// Backslashes are special only before a quote, where each pair gives one and an odd one left over
// makes the quote literal. So a\\"b c" yields a\b c, the quote opening a quoted part. In "a"""b c"
// the three quotes give one literal quote and leave quoting on, which keeps the space inside.
TEST(WindowsCommandLine, SplitsLikeTheShell) {
  const std::pair<std::string, Args> cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"/S /UPDATE /R /ARGS", {"/S", "/UPDATE", "/R", "/ARGS"}},
      {"  a \t b  ", {"a", "b"}},
      {R"("a b" c)", {"a b", "c"}},
      {R"("")", {""}},
      {R"(a "" b)", {"a", "", "b"}},
      {R"(a\b)", {R"(a\b)"}},
      {R"(a\\b)", {R"(a\\b)"}},
      {R"(a\"b)", {R"(a"b)"}},
      {R"(a\\"b c")", {R"(a\b c)"}},
      {R"(a\\\"b)", {R"(a\"b)"}},
      {R"("C:\My Files\\")", {R"(C:\My Files\)"}},
      {R"("C:\My Files\" next)", {R"(C:\My Files" next)"}},
      {R"(ab"c d"ef)", {"abc def"}},
      {R"("a""b")", {"a\"b"}},
      {R"("a"""b c")", {"a\"b c"}},
      {R"(""""a)", {"\"a"}},
      {"\"unterminated arg", {"unterminated arg"}},
  };
  for (const auto& [line, args] : cases) EXPECT_EQ(split_windows_command_line(line), args) << line;
}

TEST(WindowsCommandLine, QuotedArgumentsComeBackUnchanged) {
  const std::string args[] = {"", "plain", "a b", "a\tb", R"(a"b)", R"(C:\My Files\)", R"(x\\"y z\\)",
                              R"(\)", R"("")", "--lang=ar"};
  for (const std::string& arg : args) {
    // The neighbours show an argument that runs into the next one or, when empty, disappears.
    std::string line = "first " + quote_windows_argument(arg) + " last";
    EXPECT_EQ(split_windows_command_line(line), (Args{"first", arg, "last"})) << arg;
  }
}

}  // namespace
}  // namespace velquor::os
