#pragma once
// Finding the installed WebView2 runtime and creating a web-view environment from it. Microsoft's
// loader (WebView2Loader.dll, which the installer lays beside the program) is used when it is
// there; it is loaded at run time, so the program still starts without it. Otherwise the runtime
// is the Evergreen install that the Edge updater records in the registry (per machine, then per
// user), or the folder named by WEBVIEW2_BROWSER_EXECUTABLE_FOLDER, as with the loader.
#include <functional>
#include <optional>
#include <string>

#include "platform/win32/webview2_sdk.h"

namespace velquor::platform::win32 {

struct RuntimeLocation {
  std::wstring loader_dll;  // Microsoft's loader beside the program, which finds the engine itself
  std::wstring engine_dll;  // else <runtime folder>\EBWebView\x64\EmbeddedBrowserWebView.dll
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

// Whether a failed creation says that no runtime is there (rather than one that failed to start).
bool means_runtime_missing(HRESULT result);
// Whether a failed creation may succeed when tried again shortly (a runtime being updated or
// still starting); false for a missing runtime and for arguments it will always refuse. Other
// failures are tried again on purpose: the engine documents no codes for a runtime part-way
// through an update, and a few seconds' delay before a lasting failure is reported costs less
// than a program that does not open.
bool may_pass_on_retry(HRESULT result);

// The loader's file name, beside the program.
inline constexpr const wchar_t* loader_file_name = L"WebView2Loader.dll";

}  // namespace velquor::platform::win32
