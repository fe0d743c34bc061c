// What becomes of a page's request for a new window.
#include <gtest/gtest.h>

#include "platform/new_window.h"
#include "shell/new_window.h"

namespace velquor::shell {
namespace {

using platform::NewWindowAnswer;

// The rows below are filled by position, so the order of these fields is part of the table:
// reordering them means rewriting each row.
struct WindowCase {
  const char* url;
  bool user_initiated;
  NewWindowAnswer answer;
};

const WindowCase window_cases[] = {
    {"https://help.example.com/guide?x=1#top", true, NewWindowAnswer::open_in_system_browser},
    {"http://example.com", true, NewWindowAnswer::open_in_system_browser},
    {"HTTPS://Example.COM/a b", true, NewWindowAnswer::open_in_system_browser},
    {"https://127.0.0.1:47321/report", true, NewWindowAnswer::open_in_system_browser},
    {"mailto:support@example.com?subject=Invoice", true, NewWindowAnswer::open_in_system_browser},
    {"mailto:a@example.com?To=b@example.com&cc=c@example.com&&bcc=d&subject=Q%203&body=Hello%0A",
     true, NewWindowAnswer::open_in_system_browser},
    // a field that would put a local file into the message
    {"mailto:a@example.com?attach=/home/user/.ssh/id_rsa", true, NewWindowAnswer::refuse},
    {"mailto:a@example.com?subject=x&Attachment=C:%5CUsers%5Cme%5Ckey.pem", true, NewWindowAnswer::refuse},
    {"mailto:a@example.com?%61ttach=/etc/passwd", true, NewWindowAnswer::refuse},
    {"mailto:a@example.com?subject=x&x-unknown=1", true, NewWindowAnswer::refuse},
    // nothing without the user
    {"https://help.example.com/", false, NewWindowAnswer::refuse},
    {"mailto:a@example.com", false, NewWindowAnswer::refuse},
    // other schemes start other programs or run in the page
    {"file:///etc/passwd", true, NewWindowAnswer::refuse},
    {"file:///C:/Windows/win.ini", true, NewWindowAnswer::refuse},
    {"javascript:alert(1)", true, NewWindowAnswer::refuse},
    {"data:text/html,<script>x</script>", true, NewWindowAnswer::refuse},
    {"ms-settings:privacy", true, NewWindowAnswer::refuse},
    {"steam://run/1", true, NewWindowAnswer::refuse},
    {"shell://localhost/index.html", true, NewWindowAnswer::refuse},
    {"ipc://localhost/plugin", true, NewWindowAnswer::refuse},
    {"about:blank", true, NewWindowAnswer::refuse},
    {"", true, NewWindowAnswer::refuse},
    {"not a url", true, NewWindowAnswer::refuse},
    // the shell's own origins on Windows, and this machine's other names for itself
    {"http://shell.localhost/index.html", true, NewWindowAnswer::refuse},
    {"http://ipc.localhost/x", true, NewWindowAnswer::refuse},
    {"https://localhost:8080/", true, NewWindowAnswer::refuse},
};

TEST(NewWindow, OnlyAWebOrMailAddressTheUserAskedForOpensOutside) {
  for (const auto& c : window_cases) {
    // The rows share one EXPECT, so these traces are what names the failing address and flag in
    // the output.
    SCOPED_TRACE(c.url);
    SCOPED_TRACE(c.user_initiated);
    EXPECT_EQ(answer_new_window(c.url, c.user_initiated), c.answer);
  }
}

// external_address is stricter than answer_new_window and knows nothing of the user's part: it
// wants the scheme in lower case at the very first character, so a capital or a leading space is
// enough to fail.
TEST(NewWindow, TheGlueHandsOnlyWebAndMailAddressesToTheSystem) {
  EXPECT_TRUE(platform::external_address("https://a.example/"));
  EXPECT_TRUE(platform::external_address("mailto:a@example.com"));
  EXPECT_FALSE(platform::external_address("HTTPS://a.example/"));  // the engine writes schemes in lower case
  EXPECT_FALSE(platform::external_address("ms-settings:privacy"));
  EXPECT_FALSE(platform::external_address(" https://a.example/"));
}

TEST(NewWindow, TheRefusalIsOneShortLine) {
  // This is 1012 characters with a line break after the scheme, so one input exercises both the
  // replacement of control characters and the shortening.
  std::string url = "javascript:\n" + std::string(1000, 'x');
  auto line = platform::new_window_refusal_line(url);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  // The line break has become "?", and the text after it continues unchanged.
  EXPECT_TRUE(line.starts_with("A page asked for a new window at javascript:?xxx")) << line;
  EXPECT_TRUE(line.ends_with("...; refused.")) << line;
  // The bound is far below the input's 1012 characters, so it fails if the address is copied
  // whole.
  EXPECT_LT(line.size(), 400u);
}

}  // namespace
}  // namespace velquor::shell
