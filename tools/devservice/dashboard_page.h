#pragma once
// The dashboard page the service shows at "/dashboard", embedded at build time.
#include <string_view>

namespace velquor::devservice {

// The page's UTF-8 HTML text.
std::string_view dashboard_page();

}  // namespace velquor::devservice
