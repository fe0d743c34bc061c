#pragma once
// Finding the installed WebView2 runtime and creating a web-view environment from it, without the
// SDK's WebView2Loader.dll: the program ships as one .exe. The runtime is the Evergreen install
// that the Edge updater records in the registry (per machine, then per user), or the folder named
// by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, as with the SDK's own loader.
#include <functional>
#include <optional>
#include <string>

#include "platform/win32/webview2_sdk.h"

namespace velquor::platform::win32 {

struct RuntimeLocation {
  std::wstring engine_dll;  // <runtime folder>\EBWebView\x64\EmbeddedBrowserWebView.dll
  bool fixed_folder = false;  // named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER
};

// The runtime this process would use; nothing when none is installed (or the named folder holds
// no engine).
std::optional<RuntimeLocation> find_runtime();

using EnvironmentReady = std::function<void(HRESULT, ICoreWebView2Environment*)>;

// Starts creating an environment with its data in user_data_folder and the given browser
// arguments; ready is called on this thread's message loop. An error is returned at once when the
// engine cannot be loaded.
HRESULT create_environment(const RuntimeLocation& runtime, const std::wstring& user_data_folder,
                           const std::wstring& browser_arguments, EnvironmentReady ready);

}  // namespace velquor::platform::win32
