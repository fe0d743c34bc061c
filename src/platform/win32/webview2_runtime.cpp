#include "platform/win32/webview2_runtime.h"

#include <vector>

#include "platform/win32/environment_options.h"
#include "platform/win32/webview2_handlers.h"

namespace velquor::platform::win32 {
namespace {

// The Evergreen WebView2 runtime's client id in the Edge updater's registry.
constexpr const wchar_t* runtime_client_key =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
constexpr const wchar_t* engine_below_folder = L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll";

// The runtime's own entry point behind CreateCoreWebView2EnvironmentWithOptions.
using CreateEnvironmentInternal = HRESULT(STDMETHODCALLTYPE*)(
    bool check_running_instance, int runtime_kind, PCWSTR user_data_folder,
    ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
constexpr int installed_runtime = 0;
constexpr int fixed_runtime = 1;

// The loader's documented exports.
using LoaderCreateEnvironment = HRESULT(STDMETHODCALLTYPE*)(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
using LoaderAvailableVersion = HRESULT(STDMETHODCALLTYPE*)(PCWSTR browser_folder, LPWSTR* version);

std::optional<std::wstring> environment_text(const wchar_t* name) {
  DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
  if (length == 0) return std::nullopt;
  std::wstring value(length, L'\0');
  length = GetEnvironmentVariableW(name, value.data(), length);
  value.resize(length);
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::wstring> registry_text(HKEY root, REGSAM view, const wchar_t* value_name) {
  DWORD bytes = 0;
  if (RegGetValueW(root, runtime_client_key, value_name, RRF_RT_REG_SZ | view, nullptr, nullptr,
                   &bytes) != ERROR_SUCCESS ||
      bytes < sizeof(wchar_t)) {
    return std::nullopt;
  }
  std::wstring value(bytes / sizeof(wchar_t), L'\0');
  if (RegGetValueW(root, runtime_client_key, value_name, RRF_RT_REG_SZ | view, nullptr, value.data(),
                   &bytes) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

bool is_file(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring without_trailing_separator(std::wstring folder) {
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  return folder;
}

// The per-machine install is recorded in the 32-bit registry view, the per-user one in the
// user's hive. A version "0.0.0.0" is what an uninstall leaves behind.
std::optional<RuntimeLocation> installed_runtime_location() {
  struct Place {
    HKEY root;
    REGSAM view;
  };
  const Place places[] = {{HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6432KEY},
                          {HKEY_LOCAL_MACHINE, RRF_SUBKEY_WOW6464KEY},
                          {HKEY_CURRENT_USER, 0}};
  for (const Place& place : places) {
    auto version = registry_text(place.root, place.view, L"pv");
    auto location = registry_text(place.root, place.view, L"location");
    if (!version || version->empty() || *version == L"0.0.0.0" || !location) continue;
    std::wstring engine = without_trailing_separator(*location) + L"\\" + *version + engine_below_folder;
    if (is_file(engine)) return RuntimeLocation{{}, engine, false};
  }
  return std::nullopt;
}

std::wstring program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/"));
}

template <typename Function>
Function loader_export(const std::wstring& loader, const char* name) {
  // Loaded by its full path only: never searched for, so no other copy can stand in for it.
  HMODULE module = LoadLibraryExW(loader.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The loader beside the program, when it is there and finds a runtime (it honours
// WEBVIEW2_BROWSER_EXECUTABLE_FOLDER as Microsoft documents). Without one, our own discovery
// still looks: a runtime it finds is used through the engine's own entry point.
std::optional<RuntimeLocation> runtime_through_loader() {
  const std::wstring folder = program_folder();
  if (folder.empty()) return std::nullopt;
  std::wstring loader = folder + L"\\" + loader_file_name;
  if (!is_file(loader)) return std::nullopt;
  auto available = loader_export<LoaderAvailableVersion>(loader, "GetAvailableCoreWebView2BrowserVersionString");
  if (available == nullptr) return std::nullopt;
  LPWSTR version = nullptr;
  HRESULT result = available(nullptr, &version);
  const bool found = SUCCEEDED(result) && version != nullptr && *version != L'\0';
  CoTaskMemFree(version);
  if (!found) return std::nullopt;
  RuntimeLocation location;
  location.loader_dll = std::move(loader);
  return location;
}

}  // namespace

bool means_runtime_missing(HRESULT result) {
  return result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || result == HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND) ||
         result == HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
}

bool may_pass_on_retry(HRESULT result) {
  // ERROR_INVALID_STATE: another instance already uses the data folder with other options.
  return FAILED(result) && !means_runtime_missing(result) && result != E_INVALIDARG && result != E_POINTER &&
         result != HRESULT_FROM_WIN32(ERROR_INVALID_STATE) && result != HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
}

std::optional<RuntimeLocation> find_runtime() {
  if (auto through_loader = runtime_through_loader()) return through_loader;
  // A folder named here is the only runtime used, as with the SDK's loader: when it holds no
  // engine there is no runtime, whatever is installed.
  if (auto folder = environment_text(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER")) {
    std::wstring engine = without_trailing_separator(*folder) + engine_below_folder;
    if (!is_file(engine)) return std::nullopt;
    return RuntimeLocation{{}, engine, true};
  }
  return installed_runtime_location();
}

HRESULT create_environment(const RuntimeLocation& runtime, const std::wstring& user_data_folder,
                           const std::wstring& browser_arguments, EnvironmentReady ready) {
  auto options = make_environment_options(browser_arguments);
  auto handler = EnvironmentCreated::make(
      [ready = std::move(ready)](HRESULT result, ICoreWebView2Environment* environment) {
        ready(result, environment);
        return S_OK;
      });
  if (!runtime.loader_dll.empty()) {
    auto create = loader_export<LoaderCreateEnvironment>(runtime.loader_dll, "CreateCoreWebView2EnvironmentWithOptions");
    if (create == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    return create(nullptr, user_data_folder.c_str(), options.get(), handler.get());
  }
  // The engine stays loaded for the rest of the process, as the web views need it.
  HMODULE engine = LoadLibraryExW(runtime.engine_dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (engine == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  auto create = reinterpret_cast<CreateEnvironmentInternal>(
      reinterpret_cast<void*>(GetProcAddress(engine, "CreateWebViewEnvironmentWithOptionsInternal")));
  if (create == nullptr) return HRESULT_FROM_WIN32(GetLastError());
  return create(true, runtime.fixed_folder ? fixed_runtime : installed_runtime, user_data_folder.c_str(),
                options.get(), handler.get());
}

}  // namespace velquor::platform::win32
