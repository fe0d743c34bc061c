#include "shell/new_window.h"

#include <algorithm>

#include "base/ascii.h"
#include "base/percent.h"
#include "base/url.h"

namespace velquor::shell {
namespace {

bool loopback_name(std::string_view host) { return host == "localhost" || host.ends_with(".localhost"); }

// A mail link may fill in the new message, never reach past it: mail programs have taken fields
// such as "attach" to add a file of this machine to the message, which one click then sends.
bool plain_mail_fields(const std::optional<std::string>& query) {
  if (!query) return true;
  std::string_view rest = *query;
  while (!rest.empty()) {
    const std::size_t amp = std::min(rest.find('&'), rest.size());
    const std::string_view field = rest.substr(0, amp);
    rest.remove_prefix(std::min(amp + 1, rest.size()));
    if (field.empty()) continue;
    const std::string name = base::ascii_lowered(base::percent_decode(field.substr(0, field.find('='))));
    if (name != "to" && name != "cc" && name != "bcc" && name != "subject" && name != "body") return false;
  }
  return true;
}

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
  if (parsed->scheme == "mailto") {
    return plain_mail_fields(parsed->query) ? NewWindowAnswer::open_in_system_browser : NewWindowAnswer::refuse;
  }
  if (parsed->scheme != "https" && parsed->scheme != "http") return NewWindowAnswer::refuse;
  if (!parsed->host || parsed->host->empty() || loopback_name(*parsed->host)) return NewWindowAnswer::refuse;
  return NewWindowAnswer::open_in_system_browser;
}

}  // namespace velquor::shell
