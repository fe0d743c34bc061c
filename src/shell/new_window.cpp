#include "shell/new_window.h"

namespace velquor::shell {

// Until the shell opens web addresses in the system's browser, no request opens anything.
platform::NewWindowAnswer answer_new_window(std::string_view, bool) { return platform::NewWindowAnswer::refuse; }

}  // namespace velquor::shell
