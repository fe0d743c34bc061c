#pragma once
// The environment options handed to the runtime: browser arguments, language, the SDK version
// the program was built against, and no single sign-on with the system account.
#include <string>

#include "platform/win32/com_ref.h"
#include "platform/win32/webview2_sdk.h"

namespace velquor::platform::win32 {

ComRef<ICoreWebView2EnvironmentOptions> make_environment_options(std::wstring browser_arguments);

}  // namespace velquor::platform::win32
