/* A stand-in for Microsoft's WebView2Loader.dll: the two documented exports the shell uses, over
 * the stand-in engine linked into the same DLL, so that a copy of the program with this file
 * beside it plays the loader's path under Wine (the real loader finds no runtime there). */
#include <stdbool.h>

#include "../standin.h"

HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool check_running_instance, int runtime_kind, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

__declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR browser_folder,
                                                                                        LPWSTR* version) {
  standin_log("loader.version_asked", browser_folder ? browser_folder : L"(none)");
  if (version == NULL) return E_POINTER;
  *version = standin_co_text(L"131.0.0.0 stand-in");
  return S_OK;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  standin_log("loader.browser_folder", browser_folder ? browser_folder : L"(none)");
  return CreateWebViewEnvironmentWithOptionsInternal(true, 0, user_data_folder, options, handler);
}
