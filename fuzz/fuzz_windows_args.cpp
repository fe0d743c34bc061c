// Windows argument escaping: arguments escaped for a command line and joined with blanks are read
// back, by the Windows splitting rules, as the same arguments; and the program's own splitter reads
// any command line as those rules do.
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "os/shell_execute.h"
#include "updater/install_arguments.h"

using namespace velquor;

namespace {

// The rules as Windows documents them for the arguments after the program name (CommandLineToArgvW,
// and the C runtime before Visual C++ 2008), read literally:
// - outside quotes, blanks and tabs end an argument;
// - n backslashes followed by a quote give n/2 backslashes; when n is odd the quote is a literal
//   quote, when even it opens or closes a quoted part;
// - backslashes not followed by a quote are literal;
// - inside a quoted part, two quotes in a row give one literal quote and close the quoted part.
std::vector<std::string> reference_split(std::string_view line) {
  std::vector<std::string> args;
  std::string arg;
  bool have_arg = false;
  bool quoted = false;
  std::size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (have_arg) args.push_back(arg);
      arg.clear();
      have_arg = false;
      ++i;
      continue;
    }
    have_arg = true;
    if (c == '\\') {
      std::size_t n = 0;
      while (i < line.size() && line[i] == '\\') ++n, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(n / 2, '\\');
        if (n % 2 == 1) {
          arg.push_back('"');
          ++i;
        }
        // An even count leaves the quote to be read as a delimiter below.
      } else {
        arg.append(n, '\\');
      }
      continue;
    }
    if (c == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        arg.push_back('"');
        quoted = false;
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
      continue;
    }
    arg.push_back(c);
    ++i;
  }
  if (have_arg) args.push_back(arg);
  return args;
}

std::string join(const std::vector<std::string>& args, std::string (*escape)(const std::string&)) {
  std::string line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i != 0) line.push_back(' ');
    line += escape(args[i]);
  }
  return line;
}

std::string quote(const std::string& arg) { return os::quote_windows_argument(arg); }
std::string installer_escape(const std::string& arg) { return updater::escape_for_executable_installer(arg); }

}  // namespace

// Input: the arguments, separated by NUL bytes; the same bytes are also read as one command line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  FUZZ_CHECK(os::split_windows_command_line(std::string(text)) == reference_split(text));

  std::vector<std::string> args;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nul = text.find('\0', start);
    args.emplace_back(text.substr(start, nul == std::string_view::npos ? std::string_view::npos : nul - start));
    if (nul == std::string_view::npos) break;
    start = nul + 1;
  }
  for (auto escape : {quote, installer_escape}) {
    const std::string line = join(args, escape);
    FUZZ_CHECK(reference_split(line) == args);
    FUZZ_CHECK(os::split_windows_command_line(line) == args);
  }
  for (const auto& arg : args) (void)updater::escape_for_windows_installer(arg);
  return 0;
}
