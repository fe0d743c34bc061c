#include "os/shell_execute.h"

namespace velquor::os {

// The shell's rules for the arguments after the program name: blanks and tabs separate
// arguments outside quotes; 2n backslashes before a quote give n backslashes and the quote opens
// or closes a quoted part; 2n+1 backslashes before a quote give n backslashes and a literal quote;
// backslashes elsewhere are literal; within a run of quotes every third one is a literal quote.
std::vector<std::string> split_windows_command_line(const std::string& parameters) {
  std::vector<std::string> args;
  std::string current;
  bool in_argument = false;
  int quotes = 0;  // 1 while inside a quoted part
  std::size_t backslashes = 0;
  std::size_t i = 0;
  const std::size_t n = parameters.size();
  while (i < n) {
    char c = parameters[i];
    if ((c == ' ' || c == '\t') && quotes == 0) {
      if (in_argument) {
        args.push_back(std::move(current));
        current.clear();
        in_argument = false;
      }
      backslashes = 0;
      ++i;
      continue;
    }
    in_argument = true;
    if (c == '\\') {
      current.push_back(c);
      ++backslashes;
      ++i;
      continue;
    }
    if (c != '"') {
      current.push_back(c);
      backslashes = 0;
      ++i;
      continue;
    }
    // A quote: first settle the backslashes written before it.
    current.resize(current.size() - backslashes + backslashes / 2);
    bool escaped = backslashes % 2 == 1;
    backslashes = 0;
    ++i;
    if (escaped) {
      current.push_back('"');
      continue;
    }
    ++quotes;
    while (i < n && parameters[i] == '"') {
      if (++quotes == 3) {
        current.push_back('"');
        quotes = 0;
      }
      ++i;
    }
    if (quotes == 2) quotes = 0;
  }
  if (in_argument) args.push_back(std::move(current));
  return args;
}

std::string escape_windows_argument(const std::string& arg, std::string_view quote_when) {
  const bool quote = arg.empty() || arg.find_first_of(quote_when) != std::string::npos;
  std::string out;
  if (quote) out.push_back('"');
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
    } else {
      // A quote is escaped with or without the surrounding quotes.
      if (c == '"') out.append(backslashes + 1, '\\');
      backslashes = 0;
    }
    out.push_back(c);
  }
  if (quote) {
    out.append(backslashes, '\\');
    out.push_back('"');
  }
  return out;
}

}  // namespace velquor::os
