#pragma once
// What the shell does when a page asks for a window of its own (window.open, a link with a
// target): the page never gets a second web view, which would carry no bridge and no address bar
// and could pass for the dashboard.
#include <string_view>

#include "platform/types.h"

namespace velquor::shell {

// The answer for a page's request to open url in a new window; user_initiated says whether a
// click or key press of the user asked for it. Opens outside (the system's browser, or its mail
// program for mailto:) only an https:, http: or mailto: address the user asked for, whose host
// is not one of this machine's "localhost" names; a mailto: address only with the fields to, cc,
// bcc, subject and body.
platform::NewWindowAnswer answer_new_window(std::string_view url, bool user_initiated);

}  // namespace velquor::shell
