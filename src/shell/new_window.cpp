#include "shell/new_window.h"

#include "base/url.h"

namespace velquor::shell {
namespace {

bool loopback_name(std::string_view host) { return host == "localhost" || host.ends_with(".localhost"); }

}  // namespace

// Only the user decides to leave the shell, and only for an address the system's browser or mail
// program shows as such: a page that opens windows by itself (a timer, a load handler) gets
// nothing, and any other scheme would start whatever program registered it, with the page's
// arguments. The "localhost" names are this machine's, the shell's own origins on Windows among
// them.
platform::NewWindowAnswer answer_new_window(std::string_view url, bool user_initiated) {
  using platform::NewWindowAnswer;
  if (!user_initiated) return NewWindowAnswer::refuse;
  auto parsed = base::parse_url(url);
  if (!parsed) return NewWindowAnswer::refuse;
  if (parsed->scheme == "mailto") return NewWindowAnswer::open_in_system_browser;
  if (parsed->scheme != "https" && parsed->scheme != "http") return NewWindowAnswer::refuse;
  if (!parsed->host || parsed->host->empty() || loopback_name(*parsed->host)) return NewWindowAnswer::refuse;
  return NewWindowAnswer::open_in_system_browser;
}

}  // namespace velquor::shell
